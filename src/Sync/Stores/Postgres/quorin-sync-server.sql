-- Sets up a PostgreSQL database as a Quorin sync server.
--
-- Run it once, as the database's owner:
--     psql -d quorin -f quorin-sync-server.sql
-- then let each person who syncs log in and join the group role:
--     CREATE ROLE alice LOGIN PASSWORD '...';
--     GRANT quorin_sync_users TO alice;
-- Quorin connects as that role; its password belongs in the user's ~/.pgpass.
--
-- Every role sees and changes only its own records: each table has row-level
-- security, which binds the tables' owner too. Running the script again
-- changes nothing.

BEGIN;

DO $$
BEGIN
    CREATE ROLE quorin_sync_users NOLOGIN;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    NULL;
END
$$;

-- quorin:schema:begin
CREATE SCHEMA IF NOT EXISTS quorin;

CREATE TABLE IF NOT EXISTS quorin.schema_version (
    version integer NOT NULL
);
-- 2: the computers seal their records before they reach the server; an
-- older Quorin, which would read and write them in the clear, refuses it.
INSERT INTO quorin.schema_version (version)
    SELECT 2 WHERE NOT EXISTS (SELECT FROM quorin.schema_version WHERE version >= 2);

-- One row per role: the identity of its account.
CREATE TABLE IF NOT EXISTS quorin.account (
    owner text PRIMARY KEY DEFAULT current_user,
    account_id uuid NOT NULL DEFAULT gen_random_uuid()
);

-- A zone's epoch changes when it is created anew; last_seq is the last
-- change tag handed out in it.
CREATE TABLE IF NOT EXISTS quorin.zone (
    owner text NOT NULL DEFAULT current_user,
    name text NOT NULL,
    epoch uuid NOT NULL DEFAULT gen_random_uuid(),
    last_seq bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, name)
);

-- Records in their encoded form; a deleted record stays as a tombstone
-- without parent or assets, whose body is the deleting computer's proof.
CREATE TABLE IF NOT EXISTS quorin.record (
    owner text NOT NULL DEFAULT current_user,
    zone text NOT NULL,
    name text NOT NULL,
    type text NOT NULL,
    change_tag bigint NOT NULL,
    parent_name text,
    body bytea,
    asset_digests bytea[] NOT NULL DEFAULT '{}',
    deleted boolean NOT NULL DEFAULT false,
    modified_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (owner, zone, name),
    FOREIGN KEY (owner, zone) REFERENCES quorin.zone (owner, name) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS record_changes ON quorin.record (owner, zone, change_tag);
CREATE INDEX IF NOT EXISTS record_children ON quorin.record (owner, zone, parent_name);
CREATE INDEX IF NOT EXISTS record_assets ON quorin.record USING gin (asset_digests);

-- Bytes of the records' assets, by their SHA-256 digest.
CREATE TABLE IF NOT EXISTS quorin.asset (
    owner text NOT NULL DEFAULT current_user,
    digest bytea NOT NULL,
    bytes bytea NOT NULL,
    uploaded_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (owner, digest)
);

DO $$
DECLARE
    own_table text;
BEGIN
    FOREACH own_table IN ARRAY ARRAY['account', 'zone', 'record', 'asset'] LOOP
        EXECUTE format('ALTER TABLE quorin.%I ENABLE ROW LEVEL SECURITY', own_table);
        -- Without FORCE, the tables' owner would bypass the policy.
        EXECUTE format('ALTER TABLE quorin.%I FORCE ROW LEVEL SECURITY', own_table);
        IF NOT EXISTS (SELECT FROM pg_policies
                       WHERE schemaname = 'quorin' AND tablename = own_table AND policyname = 'own_rows') THEN
            EXECUTE format('CREATE POLICY own_rows ON quorin.%I USING (owner = current_user) '
                           'WITH CHECK (owner = current_user)', own_table);
        END IF;
    END LOOP;
END
$$;
-- quorin:schema:end

GRANT USAGE ON SCHEMA quorin TO quorin_sync_users;
GRANT SELECT ON quorin.schema_version TO quorin_sync_users;
GRANT SELECT, INSERT, UPDATE, DELETE ON quorin.account, quorin.zone, quorin.record, quorin.asset
    TO quorin_sync_users;

COMMIT;
