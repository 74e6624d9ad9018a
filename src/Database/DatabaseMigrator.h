#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace quorin {

class Connection;
class DatabaseWriter;

// Applies named migrations in the order they were registered, each at most
// once per database. The identifiers of applied migrations are kept in the
// database itself, in the ledger table "quorin_migrations" (one row per
// migration, in the order applied) of the migrator's schema: "main", or the
// name of an attached database, whose migrations are then recorded in its
// own file.
//
// Each migration runs in a transaction of its own together with its ledger
// row: a migration that fails leaves the database as it was before it, is not
// recorded and runs again at the next migrate(); the migrations before it stay
// applied. Nothing is ever dropped or erased for a schema the migrator does
// not know: a database that has migrations this list lacks is left alone.
class DatabaseMigrator {
public:
    enum class ForeignKeyChecks {
        // Foreign keys are switched off while the migration runs (so tables
        // can be rebuilt), and the integrity of the whole database is checked
        // before it commits: any violation fails the migration.
        deferred,
        // Foreign keys stay on; each statement is checked as it runs.
        immediate,
    };

    static constexpr const char *ledgerTable = "quorin_migrations";

    explicit DatabaseMigrator(QString schema = QStringLiteral("main"));

    // Throws std::invalid_argument for an identifier registered before.
    void registerMigration(const QString &identifier, std::function<void(Connection &)> migrate,
                           ForeignKeyChecks foreignKeyChecks = ForeignKeyChecks::deferred);

    // Applies every registered migration not yet in the ledger. Throws
    // whatever a migration throws, or DatabaseError.
    void migrate(DatabaseWriter &database) const;
    // The same, up to and including `lastIdentifier` (std::invalid_argument
    // when it is not registered).
    void migrate(DatabaseWriter &database, const QString &lastIdentifier) const;
    // The same on a connection that runs no transaction, inside
    // DatabaseWriter::writeWithoutTransaction.
    void migrate(Connection &connection) const;

    QStringList registeredIdentifiers() const;
    // The ledger's identifiers in the order they were applied.
    static QStringList appliedIdentifiers(DatabaseWriter &database, const QString &schema = QStringLiteral("main"));

private:
    struct Migration {
        QString identifier;
        std::function<void(Connection &)> migrate;
        ForeignKeyChecks foreignKeyChecks;
    };

    void migrate(Connection &connection, size_t count) const;
    void apply(Connection &connection, const Migration &migration) const;

    QString m_schema;
    std::vector<Migration> m_migrations;
};

} // namespace quorin
