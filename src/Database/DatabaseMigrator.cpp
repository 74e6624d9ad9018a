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

constexpr const char *createLedger =
    R"(CREATE TABLE IF NOT EXISTS "quorin_migrations" ("identifier" TEXT NOT NULL PRIMARY KEY))";
constexpr const char *selectLedger = R"(SELECT "identifier" FROM "quorin_migrations" ORDER BY rowid)";
constexpr const char *findInLedger = R"(SELECT 1 FROM "quorin_migrations" WHERE "identifier" = ?)";
constexpr const char *insertIntoLedger = R"(INSERT INTO "quorin_migrations" ("identifier") VALUES (?))";

QStringList readLedger(Connection &connection)
{
    QStringList identifiers;
    for (const Row &row : connection.query(selectLedger))
        identifiers << row.text(0);
    return identifiers;
}

bool foreignKeysEnabled(Connection &connection)
{
    return connection.query("PRAGMA foreign_keys")
        .first([](const Row &row) { return row.integer(0) != 0; })
        .value_or(false);
}

void checkForeignKeys(Connection &connection)
{
    const auto violation = connection.query("PRAGMA foreign_key_check").first([](const Row &row) {
        return QStringLiteral("FOREIGN KEY constraint violation - from %1(rowid %2) to %3")
            .arg(row.text(0), row.isNull(1) ? QStringLiteral("?") : QString::number(row.integer(1)), row.text(2));
    });
    if (violation)
        throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY, *violation);
}

} // namespace

void DatabaseMigrator::registerMigration(const QString &identifier, std::function<void(Connection &)> migrate,
                                         ForeignKeyChecks foreignKeyChecks)
{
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
    migrate(database, m_migrations.size());
}

void DatabaseMigrator::migrate(DatabaseWriter &database, const QString &lastIdentifier) const
{
    const auto last = std::find_if(m_migrations.begin(), m_migrations.end(),
                                   [&](const Migration &migration) { return migration.identifier == lastIdentifier; });
    if (last == m_migrations.end())
        throw std::invalid_argument("no migration named " + lastIdentifier.toStdString());
    migrate(database, size_t(last - m_migrations.begin()) + 1);
}

void DatabaseMigrator::migrate(DatabaseWriter &database, size_t count) const
{
    database.writeWithoutTransaction([&](Connection &connection) {
        // Taking the write lock first means that a database another process
        // holds locked fails here, and that two processes never apply the
        // same migration.
        QSet<QString> applied;
        connection.transaction(Connection::TransactionKind::immediate, [&](Connection &connection) {
            connection.executeScript(createLedger);
            for (const QString &identifier : readLedger(connection))
                applied.insert(identifier);
        });
        for (size_t index = 0; index < count; ++index) {
            if (!applied.contains(m_migrations[index].identifier))
                apply(connection, m_migrations[index]);
        }
    });
}

void DatabaseMigrator::apply(Connection &connection, const Migration &migration)
{
    const bool deferChecks = migration.foreignKeyChecks == ForeignKeyChecks::deferred && foreignKeysEnabled(connection);
    // The pragma has no effect inside a transaction: switch it around it.
    if (deferChecks)
        connection.executeScript("PRAGMA foreign_keys = OFF");
    try {
        connection.transaction(Connection::TransactionKind::immediate, [&](Connection &connection) {
            if (connection.query(findInLedger, migration.identifier).next())
                return; // applied meanwhile by another process
            migration.migrate(connection);
            if (deferChecks)
                checkForeignKeys(connection);
            connection.execute(insertIntoLedger, migration.identifier);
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

QStringList DatabaseMigrator::appliedIdentifiers(DatabaseWriter &database)
{
    return database.read([](Connection &connection) {
        const bool exists =
            connection
                .query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", DatabaseMigrator::ledgerTable)
                .next();
        return exists ? readLedger(connection) : QStringList();
    });
}

} // namespace quorin
