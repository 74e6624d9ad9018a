#include "Sync/Engine/SyncEngineFactory.h"

#include "Database/DatabaseWriter.h"
#include "Dependencies/Dependencies.h"
#include "Sync/Engine/SyncActivationError.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Records/SyncTable.h"
#include "Sync/Stores/RecordStore.h"

#include <QSet>

namespace quorin {

namespace {

// The referenced table and its ON DELETE action, as SQLite reports them.
struct ForeignKey {
    QString table;
    QString onDelete;
};

QList<ForeignKey> foreignKeysOf(Connection &connection, const QString &table)
{
    QList<ForeignKey> keys;
    for (const Row &row :
         connection.query("SELECT \"table\", on_delete FROM pragma_foreign_key_list(?, 'main')", table))
        keys.append({row.text(0), row.text(1)});
    return keys;
}

// Only an object of type 'table' counts, so a view with that name does not.
bool tableExists(Connection &connection, const QString &table)
{
    return connection.query("SELECT 1 FROM \"main\".sqlite_master WHERE type = 'table' AND name = ?", table).next();
}

// Any unique index that does not come from the primary key counts, whether it was made by a UNIQUE
// constraint (origin 'u') or by CREATE UNIQUE INDEX (origin 'c').
bool hasUniquenessConstraint(Connection &connection, const QString &table)
{
    return connection.query("SELECT 1 FROM pragma_index_list(?, 'main') WHERE \"unique\" AND origin <> 'pk'", table)
        .next();
}

} // namespace

// Checks go table by table in the set's iteration order, and the first fault returns at once, so a
// schema with several faults reports only one of them.
std::optional<QString> mirroredSchemaFault(DatabaseWriter &database)
{
    return database.read([](Connection &connection) -> std::optional<QString> {
        QSet<QString> mirrored;
        // Each synced table's record type is taken as the name of its table in the main schema.
        for (const SyncTable &table : SyncTable::all())
            mirrored.insert(QString(table.recordType()));
        QHash<QString, QSet<QString>> references;
        for (const QString &table : std::as_const(mirrored)) {
            if (table.contains(u':'))
                return QStringLiteral("The table %1 has a colon in its name.").arg(table);
            if (!tableExists(connection, table))
                return QStringLiteral("The table %1 does not exist.").arg(table);
            const QList<ForeignKey> keys = foreignKeysOf(connection, table);
            for (const ForeignKey &key : keys) {
                // A reference to a table outside the mirrored set fails at once; references
                // between mirrored tables are kept for the cycle check below.
                if (!mirrored.contains(key.table))
                    return QStringLiteral("The table %1 refers to %2, which is not synchronised.")
                        .arg(table, key.table);
                references[table].insert(key.table);
            }
            // Only a table with exactly one foreign-key row is checked; with none or several, any
            // action passes. The action is compared upper-cased, so 'cascade' passes while 'NO
            // ACTION' or 'RESTRICT' fails.
            if (keys.size() == 1) {
                const QString action = keys.front().onDelete.toUpper();
                if (action != QLatin1StringView("CASCADE") && action != QLatin1StringView("SET DEFAULT")
                    && action != QLatin1StringView("SET NULL"))
                    return QStringLiteral("The only foreign key of %1 neither cascades nor sets a value on delete.")
                        .arg(table);
            }
            if (hasUniquenessConstraint(connection, table))
                return QStringLiteral("The table %1 has a uniqueness constraint.").arg(table);
        }
        // No cycle: every table reaches only tables that do not reach back.
        QSet<QString> done;
        QSet<QString> visiting;
        // Depth-first search: `visiting` holds the tables on the current path, so reaching one of
        // them again is a cycle, and `done` holds tables already shown to reach no cycle, so each
        // is explored once. A self-reference is skipped. For example, with A→B and B→A, cyclic(A)
        // marks A, descends to B, and B finds A in `visiting`.
        std::function<bool(const QString &)> cyclic = [&](const QString &table) {
            if (done.contains(table))
                return false;
            if (visiting.contains(table))
                return true;
            visiting.insert(table);
            for (const QString &next : references.value(table)) {
                if (next != table && cyclic(next))
                    return true;
            }
            visiting.remove(table);
            done.insert(table);
            return false;
        };
        // Every mirrored table is tried as a start, because the references may form several
        // separate groups.
        for (const QString &table : std::as_const(mirrored)) {
            if (cyclic(table))
                return QStringLiteral("The synchronised tables refer to each other in a cycle.");
        }
        return std::nullopt;
    });
}

namespace {

// Nothing is checked when the closure is made. Every call repeats the whole sequence, so a changed
// address or history takes effect at the next activation.
std::function<EngineControl()> makeEngine(SettingsStore settings, std::shared_ptr<Clock> clock,
                                          RecordStoreBuilder storeBuilder,
                                          std::function<std::shared_ptr<DatabaseWriter>()> history)
{
    return [settings = std::move(settings), clock = std::move(clock), storeBuilder = std::move(storeBuilder),
            history = std::move(history)] {
        // The address is read at each call. A refusal throws before the history is touched, and
        // `check.parameters` is used only after acceptance.
        const SyncServerCheck check = checkSyncServerAddress(settings.syncServerURI().get());
        if (!check.accepted())
            throw SyncActivationError::missingEntitlement(check.refusal);

        const std::shared_ptr<DatabaseWriter> database = history();
        if (!database)
            throw SyncActivationError::engineConstruction(QStringLiteral("No history database is open."));
        std::unique_ptr<RecordStore> store;
        // The schema is checked before SyncCapture::setUp runs. Any failure here ends as a
        // SyncActivationError: one already of that kind is rethrown unchanged, a metadata error
        // keeps its message, and any other standard exception keeps its what() text.
        try {
            if (const std::optional<QString> fault = mirroredSchemaFault(*database))
                throw SyncActivationError::engineConstruction(*fault);
            SyncCapture::setUp(*database);
            store = storeBuilder(*check.parameters);
        } catch (const SyncActivationError &) {
            throw;
        } catch (const SyncMetadataError &error) {
            throw SyncActivationError::engineConstruction(error.message());
        } catch (const std::exception &error) {
            throw SyncActivationError::engineConstruction(QString::fromUtf8(error.what()));
        }
        // A builder that returns null counts as a failed construction.
        if (!store)
            throw SyncActivationError::engineConstruction(QStringLiteral("No sync store was made."));
        // The store's ownership passes to the engine, and the history and clock are shared with
        // it.
        return SyncEngine::control(std::make_shared<SyncEngine>(database, std::move(store), clock));
    };
}

} // namespace

std::function<EngineControl()> makeSyncEngine(SettingsStore settings, std::shared_ptr<Clock> clock,
                                              RecordStoreBuilder storeBuilder)
{
    // The default database is looked up at each call of the closure, not when the closure is made,
    // and a null one fails that call.
    return makeEngine(std::move(settings), std::move(clock), std::move(storeBuilder),
                      [] { return Dependencies::defaultDatabase(); });
}

std::function<EngineControl()> makeSyncEngine(SettingsStore settings, std::shared_ptr<Clock> clock,
                                              RecordStoreBuilder storeBuilder, std::shared_ptr<DatabaseWriter> history)
{
    // The closure keeps the given history alive for as long as the closure lives.
    return makeEngine(std::move(settings), std::move(clock), std::move(storeBuilder),
                      [history = std::move(history)] { return history; });
}

} // namespace quorin
