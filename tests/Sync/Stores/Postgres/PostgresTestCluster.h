#pragma once

#include "Sync/Stores/SyncServerAddress.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <optional>

namespace quorin::testing {

// The throw-away PostgreSQL server that scripts/test starts for the run, as
// its variables describe it: a socket folder where the superuser "postgres"
// needs no password, and 127.0.0.1 on a port with TLS only, its certificate
// for the name "sync.test" signed by the run's CA.
//
// Each test makes its own databases and roles, with unique names, so that
// tests run in parallel; they are dropped when the object goes.
class PostgresTestCluster {
public:
    // Why the cluster cannot be used here, or none.
    static std::optional<QString> unavailable();
    // Whether a missing cluster fails the tests instead of skipping them.
    static bool required();

    PostgresTestCluster();
    ~PostgresTestCluster();
    PostgresTestCluster(const PostgresTestCluster &) = delete;
    PostgresTestCluster &operator=(const PostgresTestCluster &) = delete;

    static QString socketDirectory();
    static QString port();
    static QString caFile();
    static QString otherCAFile();

    // A unique name for a database or role.
    static QString uniqueName(const char *prefix);
    // A login role with `password`, and further options (e.g. "CREATEDB").
    QString createRole(const QString &password, const QString &options = {});
    // A database owned by `owner`.
    QString createDatabase(const QString &owner);

    // Runs SQL as the superuser in `database`; the last statement's first
    // value, if any. Fails the test on an error.
    QString run(const QString &database, const QString &sql);
    // Runs SQL as the superuser in `database` and expects it to fail; its
    // SQLSTATE.
    QString runFailing(const QString &database, const QString &sql);
    // The superuser's connection to `database`, for tests that hold
    // transactions open.
    PGconn *connect(const QString &database);
    // The number of connections `role` has; waits (a minute at most) for
    // closed ones to end on the server.
    int connectionsOf(const QString &role, int expected);

    // "postgresql://role@<socket folder>:port/database".
    static QString socketAddress(const QString &role, const QString &database);
    // "postgresql://role@sync.test:port/database?hostaddr=127.0.0.1", with the
    // run's CA as sslrootcert unless `query` names another.
    static QString tlsAddress(const QString &role, const QString &database, const QString &query = {});
    // The checked parameters of `address` with the password added, as
    // ~/.pgpass would give it.
    static SyncConnectionParameters withPassword(const QString &address, const QString &password);

private:
    QStringList m_databases;
    QStringList m_roles;
    QList<PGconn *> m_connections;
};

// Skips the test without the cluster, or fails it when the run requires it.
#define QUORIN_REQUIRE_TEST_CLUSTER()                                                                                  \
    do {                                                                                                               \
        if (const auto why = ::quorin::testing::PostgresTestCluster::unavailable()) {                                  \
            if (::quorin::testing::PostgresTestCluster::required())                                                    \
                FAIL() << why->toStdString();                                                                          \
            GTEST_SKIP() << why->toStdString();                                                                        \
        }                                                                                                              \
    } while (false)

} // namespace quorin::testing
