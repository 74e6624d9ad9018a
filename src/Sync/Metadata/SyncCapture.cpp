#include "Sync/Metadata/SyncCapture.h"

#include "Core/Clock.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseWriter.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Records/SyncConstants.h"
#include "Sync/Records/SyncTable.h"

#include <QFileInfo>

#include <algorithm>

namespace quorin::SyncCapture {

namespace {

// Conditions on the write's tag.
constexpr char programWrite[] = "coalesce(quorin_write_tag(), '') NOT IN ('sync', 'retention')";
constexpr char retentionWrite[] = "quorin_write_tag() IS 'retention'";
constexpr char layerWrite[] = "quorin_write_tag() IS 'sync'";
constexpr char notLayerWrite[] = "coalesce(quorin_write_tag(), '') <> 'sync'";

// This computer's times for its changes: those whose remainder by
// stampModulus is its residue, chosen from the clock's nanoseconds when its
// metadata is made and kept in it. Two computers share a residue by a chance
// of 1 in stampModulus; a stamp lies at most stampModulus - 1 nanoseconds
// after the time it is taken for.
constexpr qint64 stampModulus = 65536;

qint64 stampAtOrAfter(qint64 time, qint64 residue)
{
    return time + ((residue - time % stampModulus) % stampModulus + stampModulus) % stampModulus;
}

qint64 stampResidue(Connection &connection, const Clock &clock)
{
    if (const std::optional<QString> stored = SyncMetadata::state(connection, SyncMetadata::stampResidueKey)) {
        bool ok = false;
        const qint64 residue = stored->toLongLong(&ok);
        if (ok && residue >= 0 && residue < stampModulus)
            return residue;
    }
    const qint64 residue = (clock.nanosecondsSinceEpoch() % stampModulus + stampModulus) % stampModulus;
    SyncMetadata::setState(connection, SyncMetadata::stampResidueKey, QString::number(residue));
    return residue;
}

QString quoted(QLatin1StringView name)
{
    return u'"' + QString(name) + u'"';
}

// The statements of the triggers of one table.
class TriggerSql {
public:
    explicit TriggerSql(const SyncTable &table) : m_table(table) {}

    // The record name of the row `row` ("new" or "old").
    QString name(const QString &row) const
    {
        return QStringLiteral("lower(%1.\"id\") || ':%2'").arg(row, QString(m_table.recordType()));
    }

    // The row is live: metadata created, a save queued last. Its time rises
    // with every change, also when the clock stands still, goes back, or is
    // behind the time of a record received for the row: a change at or
    // before a time this computer has seen of the row would lose to the
    // older value on other computers. A new row's columns all take that
    // time; an update gives it to the columns whose value changed. The time
    // is one of this computer's own (see stampModulus), so that two
    // computers raised to the same received time never tie.
    QString save(const QString &row, const char *guard, bool update) const
    {
        const QString parent = m_table.parentColumn()
                                   ? QStringLiteral("%1.%2, '%3'")
                                         .arg(row, quoted(*m_table.parentColumn()), QString(*m_table.parentType()))
                                   : QStringLiteral("NULL, NULL");
        QString sql =
            QStringLiteral(
                "INSERT INTO \"sync_records\" (\"name\", \"pk\", \"type\", \"zone\", \"owner\", \"parentPK\", "
                "\"parentType\", \"modifiedAt\", \"state\")\n"
                "  SELECT %1, %2.\"id\", '%3', '%4', '%5', %6, quorin_sync_stamp_ns(), 'live' WHERE %7\n"
                "  ON CONFLICT (\"name\") DO UPDATE SET \"pk\" = excluded.\"pk\", \"parentPK\" = "
                "excluded.\"parentPK\", \"parentType\" = excluded.\"parentType\", \"state\" = 'live', "
                "\"modifiedAt\" = max(%8, excluded.\"modifiedAt\"), \"dataDigest\" = NULL, "
                "\"oversized\" = 0, \"setAside\" = 0, \"prunedRow\" = NULL, \"contentHash\" = NULL;\n")
                .arg(name(row), row, QString(m_table.recordType()), QLatin1StringView(SyncConstants::zoneName),
                     QLatin1StringView(SyncConstants::ownerName), parent, QLatin1StringView(guard),
                     // The first of this computer's times after the row's.
                     QStringLiteral("(\"modifiedAt\" + 1 + ((quorin_sync_stamp_residue() - (\"modifiedAt\" + 1) "
                                    "% %1 + %1) % %1))")
                         .arg(stampModulus));
        if (!update) {
            sql += QStringLiteral("UPDATE \"sync_records\" SET \"baseTime\" = \"modifiedAt\", \"columnTimes\" = NULL\n"
                                  "  WHERE \"name\" = %1 AND %2;\n")
                       .arg(name(row), QLatin1StringView(guard));
            if (isItems()) {
                // An item copied again after a prune here, under its old
                // identity (quorin_new_item_identity): it is the server's
                // item touched. Its columns keep the server's values, but for
                // the time of the copy; its representations are new records,
                // and the old ones go. Until the server confirms it, a
                // deletion made there before it does not reach it.
                sql = QStringLiteral("UPDATE \"sync_records\" SET \"takenBack\" = 1\n"
                                     "  WHERE \"name\" = %3 AND \"state\" = 'pruned' AND \"changeTag\" IS NOT NULL "
                                     "AND %2;\n"
                                     "DELETE FROM \"sync_pending\" WHERE \"name\" IN (SELECT \"name\" FROM "
                                     "\"sync_records\"\n"
                                     "  WHERE \"parentPK\" = %1.\"id\" AND \"parentType\" = 'clipboardItems' AND "
                                     "\"state\" = 'pruned') AND %2;\n"
                                     "INSERT INTO \"sync_pending\" (\"name\", \"kind\") SELECT \"name\", 'delete' FROM "
                                     "\"sync_records\"\n"
                                     "  WHERE \"parentPK\" = %1.\"id\" AND \"parentType\" = 'clipboardItems' AND "
                                     "\"state\" = 'pruned' AND %2;\n"
                                     "UPDATE \"sync_records\" SET \"state\" = 'deleted', \"dataDigest\" = NULL\n"
                                     "  WHERE \"parentPK\" = %1.\"id\" AND \"parentType\" = 'clipboardItems' AND "
                                     "\"state\" = 'pruned' AND %2;\n")
                          .arg(row, QLatin1StringView(guard), name(row))
                      + sql
                      + QStringLiteral("UPDATE \"sync_records\" SET \"baseTime\" = -1, \"columnTimes\" = "
                                       "json_object('lastCopiedAt', \"modifiedAt\")\n"
                                       "  WHERE \"name\" = %1 AND \"changeTag\" IS NOT NULL AND %2;\n")
                            .arg(name(row), QLatin1StringView(guard));
            }
        } else {
            QStringList changed;
            for (const SyncColumn &column : m_table.columns())
                changed << QStringLiteral("SELECT '%1' AS c WHERE old.%2 IS NOT new.%2")
                               .arg(QString(column.name), quoted(column.name));
            sql +=
                QStringLiteral("UPDATE \"sync_records\" SET \"columnTimes\" = json_patch(coalesce(\"columnTimes\", "
                               "'{}'),\n  (SELECT json_group_object(c, \"sync_records\".\"modifiedAt\") FROM (%1)))\n"
                               "  WHERE \"name\" = %2 AND %3;\n")
                    .arg(changed.join(QStringLiteral(" UNION ALL ")), name(row), QLatin1StringView(guard));
        }
        return sql
               + QStringLiteral("DELETE FROM \"sync_pending\" WHERE \"name\" = %1 AND %2;\n"
                                "INSERT INTO \"sync_pending\" (\"name\", \"kind\") SELECT %1, 'save' WHERE %2;\n")
                     .arg(name(row), QLatin1StringView(guard));
    }

    // The program removed the row: its deletion is queued last.
    QString deleted(const QString &row, const char *guard) const
    {
        return QStringLiteral("DELETE FROM \"sync_pending\" WHERE \"name\" = %1 AND %2\n"
                              "  AND EXISTS (SELECT 1 FROM \"sync_records\" WHERE \"name\" = %1);\n"
                              "INSERT INTO \"sync_pending\" (\"name\", \"kind\")\n"
                              "  SELECT \"name\", 'delete' FROM \"sync_records\" WHERE \"name\" = %1 AND %2;\n"
                              "UPDATE \"sync_records\" SET \"state\" = 'deleted', \"dataDigest\" = NULL\n"
                              "  WHERE \"name\" = %1 AND %2;\n")
            .arg(name(row), QLatin1StringView(guard));
    }

    // Retention removed the row here only: nothing is sent. A change not
    // sent yet still goes: the row as it was is kept for it (rows without
    // BLOBs; a representation's bytes never change).
    QString pruned(const QString &row, const char *guard) const
    {
        QString snapshot = QStringLiteral("NULL");
        const bool hasBlob = std::any_of(m_table.columns().cbegin(), m_table.columns().cend(),
                                         [](const SyncColumn &column) { return column.kind == SyncColumnKind::blob; });
        if (!hasBlob) {
            QStringList members;
            for (const SyncColumn &column : m_table.columns())
                members << QStringLiteral("'%1', %2.%3").arg(QString(column.name), row, quoted(column.name));
            snapshot = QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM \"sync_pending\" WHERE \"name\" = %1 AND "
                                      "\"kind\" = 'save') THEN json_object(%2) END")
                           .arg(name(row), members.join(QStringLiteral(", ")));
        }
        return QStringLiteral("UPDATE \"sync_records\" SET \"state\" = 'pruned', \"dataDigest\" = NULL, "
                              "\"prunedRow\" = %3, \"contentHash\" = %4\n"
                              "  WHERE \"name\" = %1 AND \"state\" = 'live' AND %2;\n")
            .arg(name(row), QLatin1StringView(guard), snapshot,
                 isItems() ? row + QStringLiteral(".\"contentHash\"") : QStringLiteral("NULL"));
    }

    // The layer removed the row's parent (it marks what it removes itself
    // first): a child still live here goes on the server too.
    QString cascaded(const QString &row, const char *guard) const
    {
        return QStringLiteral(
                   "DELETE FROM \"sync_pending\" WHERE \"name\" = %1 AND %2\n"
                   "  AND EXISTS (SELECT 1 FROM \"sync_records\" WHERE \"name\" = %1 AND \"state\" = 'live');\n"
                   "INSERT INTO \"sync_pending\" (\"name\", \"kind\")\n"
                   "  SELECT \"name\", 'delete' FROM \"sync_records\" WHERE \"name\" = %1 AND \"state\" = 'live' AND "
                   "%2;\n"
                   "UPDATE \"sync_records\" SET \"state\" = 'deleted', \"dataDigest\" = NULL\n"
                   "  WHERE \"name\" = %1 AND \"state\" = 'live' AND %2;\n")
            .arg(name(row), QLatin1StringView(guard));
    }

    QString trigger(const char *suffix, const QString &event, const QString &condition, const QString &body) const
    {
        return QStringLiteral(
                   "CREATE TEMP TRIGGER IF NOT EXISTS \"sync_%1_%2\" %3 ON \"main\".%4\nWHEN %5\nBEGIN\n%6END")
            .arg(QString(m_table.recordType()), QLatin1StringView(suffix), event, quoted(m_table.recordType()),
                 condition, body);
    }

    QStringList triggers() const
    {
        const QString sameKey = QStringLiteral("old.\"id\" IS new.\"id\"");
        QStringList held;
        if (isItems()) {
            // An item whose changes are going across calls stays until they
            // have all gone: pruned between two calls, the server would keep
            // part of it for good (see RecordSender).
            held << trigger("hold", QStringLiteral("BEFORE DELETE"),
                            QLatin1StringView(retentionWrite)
                                + QStringLiteral(" AND EXISTS (SELECT 1 FROM \"sync_unfinished_items\" WHERE "
                                                 "\"item\" = %1)")
                                      .arg(name(QStringLiteral("old"))),
                            QStringLiteral("SELECT RAISE(IGNORE);\n"));
        }
        return held + QStringList{
            trigger("insert", QStringLiteral("AFTER INSERT"), QLatin1StringView(notLayerWrite),
                    save(QStringLiteral("new"), "1", false)),
            trigger("update", QStringLiteral("AFTER UPDATE"),
                    sameKey + QStringLiteral(" AND ") + QLatin1StringView(notLayerWrite),
                    save(QStringLiteral("new"), "1", true)),
            trigger("delete", QStringLiteral("AFTER DELETE"), QLatin1StringView(programWrite),
                    deleted(QStringLiteral("old"), "1")),
            trigger("prune", QStringLiteral("AFTER DELETE"), QLatin1StringView(retentionWrite),
                    pruned(QStringLiteral("old"), "1")),
            trigger("cascade", QStringLiteral("AFTER DELETE"), QLatin1StringView(layerWrite),
                    cascaded(QStringLiteral("old"), "1")),
            // A new primary key: the old record goes, the new one comes.
            trigger("rekey", QStringLiteral("AFTER UPDATE"), QStringLiteral("old.\"id\" IS NOT new.\"id\""),
                    deleted(QStringLiteral("old"), programWrite) + cascaded(QStringLiteral("old"), layerWrite)
                        + save(QStringLiteral("new"), notLayerWrite, false)),
        };
    }

private:
    bool isItems() const { return m_table.recordType() == QLatin1StringView("clipboardItems"); }

    const SyncTable &m_table;
};

// The identity of an item this computer pruned while the server had it, by
// its content hash: a new capture of the same content takes it back, so that
// the other computers see that item touched rather than a second one. Not
// one pruned with a change not sent yet: that change still goes, from what
// the prune kept, and the capture makes a new item. One seek in an index of
// the pruned items' hashes.
DatabaseValue prunedItemWith(Connection &connection, const DatabaseValue &hash)
{
    if (!std::holds_alternative<QString>(hash))
        return DatabaseValue();
    const std::optional<QString> pk = connection
                                          .query(R"(SELECT "pk" FROM "sync_records"
WHERE "contentHash" = ? AND "state" = 'pruned' AND "type" = 'clipboardItems'
  AND "changeTag" IS NOT NULL AND "prunedRow" IS NULL
  AND NOT EXISTS (SELECT 1 FROM "main"."clipboardItems" WHERE "id" = "sync_records"."pk")
ORDER BY "modifiedAt" DESC LIMIT 1)",
                                                 std::get<QString>(hash))
                                          .first([](const Row &row) { return row.text(0); });
    return pk ? DatabaseValue(*pk) : DatabaseValue();
}

qsizetype triggerCount()
{
    qsizetype count = 0;
    for (const SyncTable &table : SyncTable::all())
        count += TriggerSql(table).triggers().size();
    return count;
}

bool installedOn(Connection &connection)
{
    if (!SyncMetadata::isAttached(connection))
        return false;
    const qint64 triggers =
        connection
            .query("SELECT count(*) FROM \"temp\".sqlite_master WHERE type = 'trigger' AND name LIKE 'sync\\_%' "
                   "ESCAPE '\\'")
            .first([](const Row &row) { return row.integer(0); })
            .value_or(0);
    return triggers == triggerCount();
}

void recordTables(Connection &connection)
{
    for (const SyncTable &table : SyncTable::all()) {
        const QString schema = connection
                                   .query("SELECT sql FROM \"main\".sqlite_master WHERE type = 'table' AND name = ?",
                                          QString(table.recordType()))
                                   .first([](const Row &row) { return row.text(0); })
                                   .value_or(QString());
        QStringList columns;
        for (const SyncColumn &column : table.columns())
            columns << QString(column.name);
        connection.execute(
            R"(INSERT OR REPLACE INTO "sync_tables" ("tableName", "schemaSql", "columns") VALUES (?, ?, ?))",
            QString(table.recordType()), schema, columns.join(u','));
    }
}

} // namespace

QString writeTag()
{
    return QStringLiteral("sync");
}

bool metadataExists(DatabaseWriter &database)
{
    const QString path = SyncMetadata::pathFor(database.path());
    if (path != QLatin1StringView(":memory:"))
        return QFileInfo::exists(path);
    bool attached = false;
    database.writeWithoutTransaction([&](Connection &connection) { attached = SyncMetadata::isAttached(connection); });
    return attached;
}

bool isInstalled(DatabaseWriter &database)
{
    bool installed = false;
    database.writeWithoutTransaction([&](Connection &connection) { installed = installedOn(connection); });
    return installed;
}

void setUp(DatabaseWriter &database)
{
    database.writeWithoutTransaction([&](Connection &connection) {
        if (!SyncMetadata::isAttached(connection))
            SyncMetadata::attach(connection, SyncMetadata::pathFor(database.path()));
    });
}

Installation install(DatabaseWriter &database, std::shared_ptr<Clock> clock)
{
    Installation installation;
    database.writeWithoutTransaction([&](Connection &connection) {
        const bool wasAttached = SyncMetadata::isAttached(connection);
        if (!wasAttached)
            SyncMetadata::attach(connection, SyncMetadata::pathFor(database.path()));
        try {
            connection.defineFunction("quorin_sync_now_ns",
                                      [clock]() -> DatabaseValue { return clock->nanosecondsSinceEpoch(); });
            connection.transaction(Connection::TransactionKind::immediate, [&](Connection &connection) {
                const qint64 residue = stampResidue(connection, *clock);
                connection.defineFunction("quorin_sync_stamp_residue",
                                          [residue]() -> DatabaseValue { return residue; });
                connection.defineFunction("quorin_sync_stamp_ns", [clock, residue]() -> DatabaseValue {
                    return stampAtOrAfter(clock->nanosecondsSinceEpoch(), residue);
                });
                for (const SyncTable &table : SyncTable::all()) {
                    for (const QString &trigger : TriggerSql(table).triggers())
                        connection.executeScript(trigger);
                }
                recordTables(connection);
                const bool fresh = !connection.query(R"(SELECT 1 FROM "sync_records" LIMIT 1)").next();
                installation.previousEndWasClean =
                    fresh || SyncMetadata::state(connection, SyncMetadata::cleanEndKey).has_value();
                SyncMetadata::setState(connection, SyncMetadata::cleanEndKey, std::nullopt);
            });
            // Only once the capture is in place: the lookup reads the
            // metadata, which a failed installation detaches again.
            connection.defineFunction(Connection::newItemIdentityFunction, [&connection](const DatabaseValue &hash) {
                return prunedItemWith(connection, hash);
            });
        } catch (const std::exception &error) {
            if (!wasAttached) {
                connection.defineFunction(Connection::newItemIdentityFunction,
                                          [](const DatabaseValue &) -> DatabaseValue { return DatabaseValue(); });
                try {
                    connection.execute("DETACH DATABASE \"quorin_sync\"");
                } catch (const DatabaseError &) {}
            }
            throw SyncMetadataError(
                QStringLiteral("Cannot install sync's change capture: %1").arg(QString::fromUtf8(error.what())));
        }
    });
    return installation;
}

void markCleanEnd(DatabaseWriter &database)
{
    database.write(writeTag(), [](Connection &connection) {
        if (installedOn(connection))
            SyncMetadata::setState(connection, SyncMetadata::cleanEndKey, QStringLiteral("1"));
    });
}

} // namespace quorin::SyncCapture
