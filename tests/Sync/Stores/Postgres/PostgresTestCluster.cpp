/*
 * Reads the test server's location from environment variables, creates uniquely named roles and
 * databases through short-lived superuser connections, and drops them all when the object is
 * destroyed. Each run or runFailing call opens its own connection with connect, executes the SQL,
 * then untracks and closes it. Connections handed out by connect stay tracked until the destructor
 * closes them. Address builders turn the same variables into socket or TLS connection strings for
 * the store under test.
 */
#include "Sync/Stores/Postgres/PostgresTestCluster.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

namespace quorin::testing {

namespace {

QString variable(const char *name)
{
    return qEnvironmentVariable(name);
}

QString quoted(const QString &text)
{
    // Doubles each single quote and wraps the text, giving an SQL string literal: it's becomes
    // 'it''s'.
    return u'\'' + QString(text).replace(u'\'', QLatin1StringView("''")) + u'\'';
}

} // namespace

std::optional<QString> PostgresTestCluster::unavailable()
{
    // All four variables must be set; the first empty one names the reason.
    for (const char *name :
         {"QUORIN_TEST_PG_SOCKET_DIR", "QUORIN_TEST_PG_PORT", "QUORIN_TEST_PG_CA", "QUORIN_TEST_PG_OTHER_CA"}) {
        if (variable(name).isEmpty())
            return QStringLiteral("No PostgreSQL test server: %1 is not set (scripts/test starts one).")
                .arg(QLatin1StringView(name));
    }
    return std::nullopt;
}

bool PostgresTestCluster::required()
{
    return !variable("QUORIN_TEST_PG_REQUIRED").isEmpty();
}

QString PostgresTestCluster::socketDirectory()
{
    return variable("QUORIN_TEST_PG_SOCKET_DIR");
}

QString PostgresTestCluster::port()
{
    return variable("QUORIN_TEST_PG_PORT");
}

QString PostgresTestCluster::caFile()
{
    return variable("QUORIN_TEST_PG_CA");
}

QString PostgresTestCluster::otherCAFile()
{
    return variable("QUORIN_TEST_PG_OTHER_CA");
}

PostgresTestCluster::PostgresTestCluster() = default;

PostgresTestCluster::~PostgresTestCluster()
{
    // Tracked connections close first, so the drops below do not have to wait on this object's own
    // sessions; FORCE ends any others.
    for (PGconn *connection : std::as_const(m_connections))
        PQfinish(connection);
    // Databases go before roles, since PostgreSQL refuses to drop a role that still owns a
    // database.
    for (const QString &database : std::as_const(m_databases))
        run(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    for (const QString &role : std::as_const(m_roles))
        run(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
}

QString PostgresTestCluster::uniqueName(const char *prefix)
{
    // 64 random bits as 16 zero-padded hex digits: 255 gives "quorin_role_00000000000000ff".
    // Lowercase names stay valid as unquoted identifiers.
    return QStringLiteral("%1_%2")
        .arg(QLatin1StringView(prefix))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString PostgresTestCluster::createRole(const QString &password, const QString &options)
{
    const QString role = uniqueName("quorin_role");
    // The password is quoted, but options go into the SQL as given.
    run(QStringLiteral("postgres"),
        QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 %3").arg(role, quoted(password), options));
    m_roles.append(role);
    return role;
}

QString PostgresTestCluster::createDatabase(const QString &owner)
{
    const QString database = uniqueName("quorin_db");
    run(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database, owner));
    // Prepending makes the destructor drop databases newest first.
    m_databases.prepend(database);
    return database;
}

PGconn *PostgresTestCluster::connect(const QString &database)
{
    const QByteArray host = socketDirectory().toUtf8();
    const QByteArray portText = port().toUtf8();
    const QByteArray name = database.toUtf8();
    const char *keywords[] = {"host", "port", "user", "dbname", nullptr};
    const char *values[] = {host.constData(), portText.constData(), "postgres", name.constData(), nullptr};
    // The host is a folder path, so libpq uses the Unix socket there; expand_dbname 0 keeps the
    // database name literal.
    PGconn *connection = PQconnectdbParams(keywords, values, 0);
    // A failed connection is only an expectation failure; it is still tracked and returned.
    EXPECT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
    PQsetNoticeProcessor(
        connection, [](void *, const char *) {}, nullptr);
    m_connections.append(connection);
    return connection;
}

QString PostgresTestCluster::run(const QString &database, const QString &sql)
{
    PGconn *connection = connect(database);
    // With several statements in sql, PQexec returns the last one's result.
    PGresult *result = PQexec(connection, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << sql.toStdString() << ": " << PQresultErrorMessage(result);
    QString value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0)
        value = QString::fromUtf8(PQgetvalue(result, 0, 0));
    PQclear(result);
    // Untracked so the destructor does not finish it a second time.
    m_connections.removeOne(connection);
    PQfinish(connection);
    return value;
}

QString PostgresTestCluster::runFailing(const QString &database, const QString &sql)
{
    PGconn *connection = connect(database);
    PGresult *result = PQexec(connection, sql.toUtf8().constData());
    EXPECT_EQ(PQresultStatus(result), PGRES_FATAL_ERROR) << sql.toStdString();
    const QString sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    PQclear(result);
    m_connections.removeOne(connection);
    PQfinish(connection);
    return sqlState;
}

int PostgresTestCluster::connectionsOf(const QString &role, int expected)
{
    const QString sql = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = %1").arg(quoted(role));
    int count = 0;
    // 6000 polls 10 ms apart, about a minute; the last count comes back even if it never matched.
    for (int attempt = 0; attempt < 6000; ++attempt) {
        // Each poll connects as postgres, so it does not add to the role's count.
        count = run(QStringLiteral("postgres"), sql).toInt();
        if (count == expected)
            break;
        QThread::msleep(10);
    }
    return count;
}

QString PostgresTestCluster::socketAddress(const QString &role, const QString &database)
{
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(role, QString::fromLatin1(QUrl::toPercentEncoding(socketDirectory())), port(), database);
}

QString PostgresTestCluster::tlsAddress(const QString &role, const QString &database, const QString &query)
{
    // sync.test is the name checked against the certificate, while hostaddr supplies the address
    // without a lookup.
    QString address = QStringLiteral("postgresql://%1@sync.test:%2/%3?hostaddr=127.0.0.1").arg(role, port(), database);
    if (!query.contains(QLatin1StringView("sslrootcert=")))
        address += QLatin1StringView("&sslrootcert=") + QString::fromLatin1(QUrl::toPercentEncoding(caFile()));
    if (!query.isEmpty())
        address += u'&' + query;
    return address;
}

SyncConnectionParameters PostgresTestCluster::withPassword(const QString &address, const QString &password)
{
    const SyncServerCheck check = checkSyncServerAddress(address);
    EXPECT_TRUE(check.accepted()) << check.refusal.toStdString();
    // On a refusal the test goes on with empty parameters plus the password.
    SyncConnectionParameters parameters = check.parameters.value_or(SyncConnectionParameters());
    parameters.append({"password", password.toUtf8()});
    return parameters;
}

} // namespace quorin::testing
