/*
 * Applies registered migrations to a SQLite database and records each applied identifier in a
 * ledger table of the migrator's schema. migrate() first creates and reads the ledger inside one
 * immediate transaction. It then hands each of the first `count` registered migrations not yet
 * recorded to apply(). apply() checks the ledger again, runs the migration and inserts its row,
 * all in a further immediate transaction. Migrations marked deferred run with foreign keys
 * switched off around that transaction, and the whole schema is checked before it commits.
 */
#include "Database/DatabaseMigrator.h"

#include "Core/Logging.h"
#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseWriter.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace quorin {

namespace {

// The statements on the ledger of `schema`.
struct LedgerSql {
    explicit LedgerSql(const QString &schema)
    {
        // Every statement names the ledger together with its schema, so an attached database's
        // migrations are recorded in that database's own file.
        const std::string ledger = '"' + schema.toStdString() + "\".\"quorin_migrations\"";
        create = "CREATE TABLE IF NOT EXISTS " + ledger + " (\"identifier\" TEXT NOT NULL PRIMARY KEY)";
        // Rows are only ever inserted, so rowid order is the order in which migrations were
        // applied.
        select = "SELECT \"identifier\" FROM " + ledger + " ORDER BY rowid";
        find = "SELECT 1 FROM " + ledger + " WHERE \"identifier\" = ?";
        insert = "INSERT INTO " + ledger + " (\"identifier\") VALUES (?)";
        // Used by appliedIdentifiers, with ledgerTable bound, to test for the ledger without
        // creating it.
        exists = "SELECT 1 FROM \"" + schema.toStdString() + "\".sqlite_master WHERE type = 'table' AND name = ?";
        foreignKeyCheck = "PRAGMA \"" + schema.toStdString() + "\".foreign_key_check";
    }
    std::string create, select, find, insert, exists, foreignKeyCheck;
};

QStringList readLedger(Connection &connection, const LedgerSql &sql)
{
    QStringList identifiers;
    for (const Row &row : connection.query(std::string_view(sql.select)))
        identifiers << row.text(0);
    return identifiers;
}

bool foreignKeysEnabled(Connection &connection)
{
    return connection.query("PRAGMA foreign_keys")
        .first([](const Row &row) { return row.integer(0) != 0; })
        .value_or(false);
}

void checkForeignKeys(Connection &connection, const LedgerSql &sql)
{
    // Only the first reported violation is turned into the error, e.g. "FOREIGN KEY constraint
    // violation - from item(rowid 7) to folder". A null rowid shows as "?".
    const auto violation = connection.query(std::string_view(sql.foreignKeyCheck)).first([](const Row &row) {
        return QStringLiteral("FOREIGN KEY constraint violation - from %1(rowid %2) to %3")
            .arg(row.text(0), row.isNull(1) ? QStringLiteral("?") : QString::number(row.integer(1)), row.text(2));
    });
    if (violation)
        throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY, *violation);
}

} // namespace

DatabaseMigrator::DatabaseMigrator(QString schema) : m_schema(std::move(schema))
{}

void DatabaseMigrator::registerMigration(const QString &identifier, std::function<void(Connection &)> migrate,
                                         ForeignKeyChecks foreignKeyChecks)
{
    // The duplicate check runs before anything is stored, so a rejected registration leaves the
    // list unchanged.
    const bool known = std::any_of(m_migrations.begin(), m_migrations.end(),
                                   [&](const Migration &migration) { return migration.identifier == identifier; });
    if (known)
        throw std::invalid_argument("migration registered twice: " + identifier.toStdString());
    m_migrations.push_back({identifier, std::move(migrate), foreignKeyChecks});
}

QStringList DatabaseMigrator::registeredIdentifiers() const
{
    QStringList identifiers;
    for (const Migration &migration : m_migrations)
        identifiers << migration.identifier;
    return identifiers;
}

void DatabaseMigrator::migrate(DatabaseWriter &database) const
{
    database.writeWithoutTransaction([&](Connection &connection) { migrate(connection, m_migrations.size()); });
}

void DatabaseMigrator::migrate(Connection &connection) const
{
    migrate(connection, m_migrations.size());
}

void DatabaseMigrator::migrate(DatabaseWriter &database, const QString &lastIdentifier) const
{
    const auto last = std::find_if(m_migrations.begin(), m_migrations.end(),
                                   [&](const Migration &migration) { return migration.identifier == lastIdentifier; });
    if (last == m_migrations.end())
        throw std::invalid_argument("no migration named " + lastIdentifier.toStdString());
    // A last identifier at index 2 gives count 3, so migrations 0, 1 and 2 are considered.
    const size_t count = size_t(last - m_migrations.begin()) + 1;
    database.writeWithoutTransaction([&](Connection &connection) { migrate(connection, count); });
}

void DatabaseMigrator::migrate(Connection &connection, size_t count) const
{
    // Taking the write lock first means that a database another process
    // holds locked fails here, and that two processes never apply the same
    // migration.
    const LedgerSql sql(m_schema);
    // This snapshot can be stale by the time apply() runs, which is why apply() checks the ledger
    // again inside its own transaction.
    QSet<QString> applied;
    connection.transaction(Connection::TransactionKind::immediate, [&](Connection &connection) {
        connection.executeScript(std::string_view(sql.create));
        for (const QString &identifier : readLedger(connection, sql))
            applied.insert(identifier);
    });
    // Registration order decides the run order. An exception from apply() propagates out of the
    // loop, so later migrations are not attempted in that call.
    for (size_t index = 0; index < count; ++index) {
        if (!applied.contains(m_migrations[index].identifier))
            apply(connection, m_migrations[index]);
    }
}

void DatabaseMigrator::apply(Connection &connection, const Migration &migration) const
{
    const LedgerSql sql(m_schema);
    // If foreign keys are already off, they are neither switched nor checked, and nothing switches
    // them on afterwards.
    const bool deferChecks = migration.foreignKeyChecks == ForeignKeyChecks::deferred && foreignKeysEnabled(connection);
    // The pragma has no effect inside a transaction: switch it around it.
    if (deferChecks)
        connection.executeScript("PRAGMA foreign_keys = OFF");
    try {
        connection.transaction(Connection::TransactionKind::immediate, [&](Connection &connection) {
            // Returning here ends the transaction without running the migration or adding a ledger
            // row.
            if (connection.query(std::string_view(sql.find), migration.identifier).next())
                return; // applied meanwhile by another process
            migration.migrate(connection);
            if (deferChecks)
                checkForeignKeys(connection, sql);
            // The ledger row is written in the same transaction as the migration, so it commits
            // only together with the migration's changes.
            connection.execute(std::string_view(sql.insert), migration.identifier);
        });
    } catch (...) {
        if (deferChecks) {
            try {
                connection.executeScript("PRAGMA foreign_keys = ON");
            } catch (const DatabaseError &error) {
                qCWarning(lcDatabase, "Cannot switch foreign keys on again: %s", error.what());
            }
        }
        throw;
    }
    if (deferChecks)
        connection.executeScript("PRAGMA foreign_keys = ON");
    qCDebug(lcDatabase, "Applied migration %s", qPrintable(migration.identifier));
}

QStringList DatabaseMigrator::appliedIdentifiers(DatabaseWriter &database, const QString &schema)
{
    const LedgerSql sql(schema);
    return database.read([&](Connection &connection) {
        // A database that was never migrated has no ledger and yields an empty list; nothing is
        // created on this path.
        const bool exists = connection.query(std::string_view(sql.exists), DatabaseMigrator::ledgerTable).next();
        return exists ? readLedger(connection, sql) : QStringList();
    });
}

} // namespace quorin
