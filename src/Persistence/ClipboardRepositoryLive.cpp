// The live clipboard repository over the history database.
//
// Every statement's text is built once and stays the same from call to call,
// so each connection prepares it once and reuses it from its cache. Records
// are read by position from their declared column lists; item queries never
// select representation bytes.

#include "Persistence/ClipboardRepository.h"

#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseWriter.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/PinboardEntry.h"
#include "Domain/RowDecodingError.h"
#include "Domain/SqlEncoding.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/DatabaseRowReader.h"
#include "Persistence/PersistenceError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorin {

namespace {

using ItemID = ClipboardRepository::ItemID;
using PinboardID = ClipboardRepository::PinboardID;

// ---------------------------------------------------------------- SQL text

std::string quoted(QLatin1StringView name)
{
    return '"' + std::string(name.data(), size_t(name.size())) + '"';
}

std::string quoted(const char *name)
{
    return '"' + std::string(name) + '"';
}

// "a", "b", ... for the table's columns, unqualified.
std::string columnNames(const TableDescription &table)
{
    std::string names;
    for (const QLatin1StringView column : table.columns()) {
        if (!names.empty())
            names += ", ";
        names += quoted(column);
    }
    return names;
}

std::string placeholders(qsizetype count)
{
    std::string text;
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}

// "SELECT <the record's qualified columns>\nFROM <its table>"
std::string selectFrom(const TableDescription &table)
{
    return "SELECT " + table.columnListSql().toStdString() + "\nFROM " + quoted(table.name());
}

// Statement text that the access layer takes as it stands.
struct SqlString : std::string {
    SqlString(std::string text) : std::string(std::move(text)) {}
    SqlString(const char *text) : std::string(text) {}
    operator SqlText() const { return SqlText(std::string_view(*this)); }
};

// Rows of one type that insertRepresentations stores in one statement.
constexpr int representationBatchRows = 200;
// Values above this size are written in place (see insertRepresentations).
constexpr qsizetype largeValueBytes = 1024 * 1024;

// Every fixed statement of the repository, built once.
struct Statements {
    const TableDescription &items = ClipboardItem::table();
    const TableDescription &representations = ItemRepresentation::table();
    const TableDescription &pinboards = Pinboard::table();
    const TableDescription &entries = PinboardEntry::table();

    const SqlString selectItems = selectFrom(items);
    const SqlString pinnedTest = "\"clipboardItems\".\"id\" IN (SELECT \"itemID\" FROM \"pinboardEntries\")";

    // An item whose deletion is recorded is gone to the user: a copy of its
    // content makes a new item.
    const SqlString itemByHash = selectItems
                                 + " WHERE \"clipboardItems\".\"contentHash\" = ?"
                                   " AND \"clipboardItems\".\"id\" NOT IN (SELECT \"itemID\" FROM \"pendingDeletions\")"
                                   " ORDER BY \"clipboardItems\".\"lastCopiedAt\" DESC LIMIT 1";
    const SqlString itemByID = selectItems + " WHERE \"clipboardItems\".\"id\" = ? LIMIT 1";
    const SqlString recentItems = selectItems + " ORDER BY \"clipboardItems\".\"lastCopiedAt\" DESC LIMIT ?";
    const SqlString touch =
        "UPDATE \"clipboardItems\" SET \"lastCopiedAt\" = ?, \"copyCount\" = \"copyCount\" + 1 WHERE \"id\" = ?";
    // A new item's identifier: the one quorin_new_item_identity() gives for
    // its content hash (the first value), or else a fresh one.
    const SqlString insertItem = "INSERT INTO \"clipboardItems\" (" + columnNames(items)
                                 + ") VALUES (quorin_new_item_identity(?), " + placeholders(items.columnCount() - 1)
                                 + ") RETURNING \"id\"";

    // In stored order, which the index on the item gives without a sort: an
    // ORDER BY on the type would copy every row, bytes and all, into a
    // temporary b-tree (an image's bytes twice over). The rows are put in type
    // order after the read, which moves no bytes.
    const SqlString representationsOfItem =
        selectFrom(representations)
        + " WHERE \"itemRepresentations\".\"itemID\" = ? ORDER BY \"itemRepresentations\".\"rowid\"";
    // The same rows' types and bytes alone, read as the table holds them: the
    // rows between the item's first and last (one read of the table's pages,
    // those of other items skipped), or from the index those after a given
    // one (the index's pages, and a look-up of each row in the table's).
    const SqlString firstRepresentationRowid =
        "SELECT min(\"rowid\") FROM \"itemRepresentations\" WHERE \"itemID\" = ?";
    const SqlString lastRepresentationRowid = "SELECT max(\"rowid\") FROM \"itemRepresentations\" WHERE \"itemID\" = ?";
    const SqlString representationBytesBetween =
        "SELECT \"itemID\", \"uti\", \"data\", \"rowid\" FROM \"itemRepresentations\""
        " WHERE \"rowid\" BETWEEN ? AND ? ORDER BY \"rowid\"";
    const SqlString representationBytesAfter =
        "SELECT \"itemID\", \"uti\", \"data\" FROM \"itemRepresentations\""
        " WHERE \"itemID\" = ? AND \"rowid\" > ? AND \"rowid\" <= ? ORDER BY \"rowid\"";
    const SqlString lastRowid = "SELECT max(\"rowid\") FROM \"itemRepresentations\"";
    // The first row of one type in the order of representationsOfItem.
    const SqlString representationOfType = selectFrom(representations)
                                           + " WHERE \"itemRepresentations\".\"itemID\" = ?"
                                             " AND \"itemRepresentations\".\"uti\" = ?"
                                             " ORDER BY \"itemRepresentations\".\"rowid\" LIMIT 1";
    // The same row's identity and size, without its bytes.
    const SqlString representationBlobOfType =
        "SELECT \"id\", length(\"data\") FROM \"itemRepresentations\" WHERE \"itemID\" = ? AND \"uti\" = ?"
        " ORDER BY \"rowid\" LIMIT 1";
    const SqlString representationRowid = "SELECT \"rowid\" FROM \"itemRepresentations\" WHERE \"id\" = ?";
    // Sorts type texts only, never bytes.
    const SqlString typesOfItem = "SELECT DISTINCT \"uti\" FROM \"itemRepresentations\" WHERE \"itemID\" = ?"
                                  " ORDER BY \"uti\"";
    // The item's kept types and the rowid they were taken at (see the
    // migration "v6_representation_types").
    const SqlString keptTypes = "SELECT \"types\", \"lastRowid\" FROM \"itemRepresentationTypes\" WHERE \"itemID\" = ?";
    const SqlString keepTypes =
        "INSERT OR REPLACE INTO \"itemRepresentationTypes\" (\"itemID\", \"types\", \"lastRowid\") VALUES (?, ?, ?)";
    const SqlString forgetTypes = "DELETE FROM \"itemRepresentationTypes\" WHERE \"itemID\" = ?";
    const SqlString thumbnailExists =
        "SELECT 1 FROM \"itemRepresentations\" WHERE \"itemID\" = ? AND \"uti\" = ? LIMIT 1";
    const SqlString deleteRepresentations = "DELETE FROM \"itemRepresentations\" WHERE \"itemID\" = ?";
    const SqlString insertRepresentation = "INSERT INTO \"itemRepresentations\" (" + columnNames(representations)
                                           + ") VALUES (" + placeholders(representations.columnCount()) + ")";
    // representationBatchRows rows of one item and one type: the item's
    // identifier is ?1 and the type ?2, each row's identifier and bytes the
    // two parameters after those of the row before.
    const SqlString insertRepresentationBatch = [] {
        std::string statement =
            "INSERT INTO \"itemRepresentations\" (" + columnNames(ItemRepresentation::table()) + ") VALUES ";
        for (int row = 0; row < representationBatchRows; ++row) {
            const std::string id = std::to_string(3 + 2 * row);
            const std::string data = std::to_string(4 + 2 * row);
            statement += (row == 0 ? "(?" : ", (?") + id + ", ?1, ?2, ?" + data + ")";
        }
        return statement;
    }();
    // A large value's room, filled in place after (the last column is the
    // bytes).
    const SqlString insertLargeRepresentation = "INSERT INTO \"itemRepresentations\" (" + columnNames(representations)
                                                + ") VALUES (" + placeholders(representations.columnCount() - 1)
                                                + ", zeroblob(?))";
    const SqlString addToByteSize = "UPDATE \"clipboardItems\" SET \"byteSize\" = \"byteSize\" + ? WHERE \"id\" = ?";

    const SqlString prune =
        "DELETE FROM \"clipboardItems\" WHERE \"lastCopiedAt\" < ? AND NOT " + pinnedTest + " RETURNING \"id\"";
    const SqlString deleteUnpinned = "DELETE FROM \"clipboardItems\" WHERE NOT " + pinnedTest;
    const SqlString deleteAllItems = "DELETE FROM \"clipboardItems\"";
    const SqlString deleteItem = "DELETE FROM \"clipboardItems\" WHERE \"id\" = ?";
    const SqlString recordDeletion = "INSERT OR IGNORE INTO \"pendingDeletions\" (\"itemID\")"
                                     " SELECT \"id\" FROM \"clipboardItems\" WHERE \"id\" = ?";
    const SqlString pendingDeletions = "SELECT \"itemID\" FROM \"pendingDeletions\" ORDER BY \"rowid\"";
    const SqlString setName = setColumn("clipboardItems", "name");
    const SqlString setSummary = setColumn("clipboardItems", "summary");
    const SqlString setLinkMetadata =
        "UPDATE \"clipboardItems\" SET \"linkTitle\" = ?, \"linkDescription\" = ?, \"linkImageURL\" = ?, "
        "\"linkSiteName\" = ? WHERE \"id\" = ?";
    const SqlString setRecognisedText =
        "UPDATE \"clipboardItems\" SET \"textContent\" = ?, \"preview\" = ?, \"characterCount\" = ? WHERE \"id\" = ?";
    const SqlString replaceContent =
        "UPDATE \"clipboardItems\" SET \"contentHash\" = ?, \"kind\" = ?, \"title\" = ?, \"preview\" = ?, "
        "\"textContent\" = ?, \"characterCount\" = ?, \"byteSize\" = ?, \"summary\" = NULL, \"linkTitle\" = NULL, "
        "\"linkDescription\" = NULL, \"linkImageURL\" = NULL, \"linkSiteName\" = NULL WHERE \"id\" = ?";

    const SqlString nextPinboardPosition = "SELECT coalesce(max(\"position\"), -1) + 1 FROM \"pinboards\"";
    const SqlString insertPinboard = "INSERT INTO \"pinboards\" (" + columnNames(pinboards) + ") VALUES ("
                                     + placeholders(pinboards.columnCount()) + ") RETURNING " + columnNames(pinboards);
    const SqlString setPinboardName = setColumn("pinboards", "name");
    const SqlString setPinboardColor = setColumn("pinboards", "colorHex");
    const SqlString deletePinboard = "DELETE FROM \"pinboards\" WHERE \"id\" = ?";
    const SqlString allPinboards = selectFrom(pinboards) + " ORDER BY \"pinboards\".\"position\"";
    const SqlString entryOfPair = selectFrom(entries)
                                  + " WHERE \"pinboardEntries\".\"itemID\" = ?"
                                    " AND \"pinboardEntries\".\"pinboardID\" = ? LIMIT 1";
    const SqlString nextEntryPosition =
        "SELECT coalesce(max(\"position\"), -1) + 1 FROM \"pinboardEntries\" WHERE \"pinboardID\" = ?";
    const SqlString insertEntry = "INSERT INTO \"pinboardEntries\" (" + columnNames(entries) + ") VALUES ("
                                  + placeholders(entries.columnCount()) + ")";
    const SqlString deleteEntries = "DELETE FROM \"pinboardEntries\" WHERE \"itemID\" = ? AND \"pinboardID\" = ?";
    const SqlString itemsOfPinboard = "SELECT " + items.columnListSql().toStdString()
                                      + "\nFROM \"pinboardEntries\""
                                        " JOIN \"clipboardItems\""
                                        " ON \"clipboardItems\".\"id\" = \"pinboardEntries\".\"itemID\""
                                        " WHERE \"pinboardEntries\".\"pinboardID\" = ?"
                                        " ORDER BY \"pinboardEntries\".\"position\"";

    // The two ranked statements, to the letter: their text is part of how
    // results are ranked and filtered.
    const SqlString rankedJoin = selectItems
                                 + "\nJOIN \"clipboardItemsFTS\""
                                   "\n  ON \"clipboardItemsFTS\".\"rowid\" = \"clipboardItems\".\"rowid\""
                                   "\nWHERE \"clipboardItemsFTS\" MATCH ?";
    const SqlString rankedOrder = "\nORDER BY bm25(\"clipboardItemsFTS\")\nLIMIT ?";
    const SqlString search = rankedJoin + rankedOrder;
    const SqlString searchFiltered =
        rankedJoin
        + "\n  AND (? = 0"
          "\n    OR \"clipboardItems\".\"kind\" = ?)"
          "\n  AND (? = 0"
          "\n    OR \"clipboardItems\".\"sourceBundleID\" LIKE ?)"
          "\n  AND (? = 0"
          "\n    OR \"clipboardItems\".\"lastCopiedAt\" < ?)"
          "\n  AND (? = 0"
          "\n    OR \"clipboardItems\".\"lastCopiedAt\" >= ?)"
          "\n  AND (? = 0"
          "\n    OR (\"clipboardItems\".\"id\" IN (SELECT \"itemID\" FROM \"pinboardEntries\"))"
          "\n      = ?)"
        + rankedOrder;

    static std::string setColumn(const char *table, const char *column)
    {
        return "UPDATE " + quoted(table) + " SET " + quoted(column) + " = ? WHERE \"id\" = ?";
    }
};

const Statements &sql()
{
    static const Statements statements;
    return statements;
}

// ---------------------------------------------------------------- reading rows

// Logs a row that does not decode, by its table and rowid, the first time a
// read meets it.
void logUndecodableRow(Connection &db, const TableDescription &table, const Row &row, const RowDecodingError &error)
{
    const QString tableName = QString(table.name());
    const QString id = row.isNull(0) ? QString() : row.text(0);
    const std::string rowidOfID = "SELECT \"rowid\" FROM " + quoted(table.name()) + " WHERE \"id\" = ?";
    std::optional<qint64> rowid;
    try {
        rowid =
            db.query(SqlText(std::string_view(rowidOfID)), id).first([](const Row &found) { return found.integer(0); });
    } catch (const DatabaseError &) {}
    static std::mutex mutex;
    static std::set<std::pair<QString, QString>> logged;
    const QString where = rowid ? QString::number(*rowid) : u"with id "_qs + id;
    {
        const std::lock_guard lock(mutex);
        if (!logged.insert({tableName, where}).second)
            return;
    }
    qCWarning(lcDatabase).noquote()
        << QStringLiteral("Skipped row %1 of %2, which cannot be read: %3").arg(where, tableName, error.description());
}

template<typename Record>
QList<Record> decodeAll(Cursor cursor)
{
    QList<Record> records;
    while (cursor.next())
        records.append(Record::decode(DatabaseRowReader(cursor.row())));
    return records;
}

// The rows of a list that decode; the others are skipped and logged, so that
// one damaged item or pinboard does not hide the rest.
template<typename Record>
QList<Record> decodeReadable(Connection &db, Cursor cursor)
{
    QList<Record> records;
    while (cursor.next()) {
        const Row row = cursor.row();
        try {
            records.append(Record::decode(DatabaseRowReader(row)));
        } catch (const RowDecodingError &error) {
            logUndecodableRow(db, Record::table(), row, error);
        }
    }
    return records;
}

template<typename Record>
std::optional<Record> decodeFirst(Cursor cursor)
{
    if (!cursor.next())
        return std::nullopt;
    return Record::decode(DatabaseRowReader(cursor.row()));
}

// Type order, those of one type in stored order (the order a file list was
// copied in). Sorting swaps the records' shared bytes, never copies them.
void sortByType(QList<ItemRepresentation> &representations)
{
    const auto byType = [](const ItemRepresentation &a, const ItemRepresentation &b) { return a.uti < b.uti; };
    if (!std::is_sorted(representations.cbegin(), representations.cend(), byType))
        std::stable_sort(representations.begin(), representations.end(), byType);
}

QString dateText(const QDateTime &date)
{
    return SqlEncoding::dateText(date);
}

std::optional<ClipboardItem> fetchItem(Connection &db, const ItemID &id)
{
    return decodeFirst<ClipboardItem>(db.query(sql().itemByID, id.rawIdentifier()));
}

// In the order SQLite's texts compare in: their UTF-8 bytes.
void sortTypes(QList<QString> &types)
{
    std::sort(types.begin(), types.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
}

// The largest rowid among `item`'s representation rows, from the index alone.
std::optional<qint64> lastRepresentationRowid(Connection &db, const QString &item)
{
    Cursor rows = db.query(sql().lastRepresentationRowid, item);
    return rows.next() && !rows.row().isNull(0) ? std::optional(rows.row().integer(0)) : std::nullopt;
}

// `item`'s kept types, if its rows are as they were when they were taken: its
// last row is still the one they name.
std::optional<QList<QString>> keptTypes(Connection &db, const QString &item, std::optional<qint64> lastRowid)
{
    if (!lastRowid)
        return std::nullopt;
    Cursor rows = db.query(sql().keptTypes, item);
    if (!rows.next() || rows.row().integer(1) != *lastRowid)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(rows.row().bytesView(0).toByteArray());
    if (!document.isArray())
        return std::nullopt;
    QList<QString> types;
    for (const QJsonValue &type : document.array()) {
        if (!type.isString())
            return std::nullopt;
        types.append(type.toString());
    }
    sortTypes(types);
    return types;
}

// Keeps `item`'s types after `added` were stored for it, its last row before
// being `before`: the new ones with those kept before, or, if those are not
// known or the item has few rows, none (read from the rows when asked for).
void keepTypesAfter(Connection &db, const QString &item, std::optional<qint64> before,
                    const QList<RawRepresentation> &added)
{
    const std::optional<qint64> after = lastRepresentationRowid(db, item);
    std::optional<QList<QString>> types = before ? keptTypes(db, item, before) : QList<QString>();
    // Only an item of many rows has its types kept: one kept before, or new
    // rows as many.
    const bool many = before ? types.has_value() : added.size() >= AppDatabase::manyRepresentationRows;
    if (!after || !types || !many) {
        db.execute(sql().forgetTypes, item);
        return;
    }
    for (const RawRepresentation &representation : added) {
        // A run of one type (a file list's million rows) is compared with the
        // last type found alone.
        if ((types->isEmpty() || types->last() != representation.uti) && !types->contains(representation.uti))
            types->append(representation.uti);
    }
    sortTypes(*types);
    QJsonArray array;
    for (const QString &type : std::as_const(*types))
        array.append(type);
    db.execute(sql().keepTypes, item, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)), *after);
}

// Inserts every representation for `item` with prepared statements, bound
// and run again for each row or batch of rows: nothing beyond one batch's
// values is held, however long the list (a file list may hold a million).
void insertRepresentations(Connection &db, const ItemID &item, const QList<RawRepresentation> &representations)
{
    // The texts bound as UTF-8, each made once: the item's, and the type's
    // for each run of one type (a file list's million rows share one).
    const QByteArray itemID = item.rawIdentifier().toUtf8();
    const std::optional<qint64> lastBefore = lastRepresentationRowid(db, item.rawIdentifier());
    QString type;
    QByteArray typeText;
    // New identifiers ascending in list order: a file list's million rows go
    // into the identifier index one beside the other, not at a million random
    // places that each read and write a page.
    const std::vector<QUuid> ids = ascendingRandomUuids(std::size_t(representations.size()));
    auto id = ids.cbegin();
    // The rows of a run of one type go in batches, each in one statement: it
    // keeps its place at the end of the table and of both indexes from one
    // row to the next, where a statement for each row would look for it from
    // the top of each, and it is bound and run once for as many rows.
    std::optional<Statement> batch;
    int batched = 0;
    for (qsizetype at = 0; at < representations.size(); ++at) {
        const RawRepresentation &representation = representations.at(at);
        const std::array<char, 37> representationIDText = uuidTextLowerBytes(*id++);
        const char *const representationID = representationIDText.data();
        if (representation.uti != type || typeText.isNull()) {
            type = representation.uti;
            typeText = type.toUtf8();
        }
        if (representation.data.size() > largeValueBytes) {
            // SQLite builds a row in memory before it stores it: a large
            // value goes in place instead, so it is never held twice.
            db.execute(sql().insertLargeRepresentation, representationID, itemID.constData(), typeText.constData(),
                       qint64(representation.data.size()));
            db.writeBlob("itemRepresentations", "data", db.lastInsertRowId(), 0, representation.data.constData(),
                         representation.data.size());
            continue;
        }
        // A batch needs as many rows of this type, each small, from here on.
        const bool batchable = batched > 0 || [&] {
            if (representations.size() - at < representationBatchRows)
                return false;
            for (qsizetype next = at; next < at + representationBatchRows; ++next) {
                const RawRepresentation &row = representations.at(next);
                if (row.data.size() > largeValueBytes || row.uti != type)
                    return false;
            }
            return true;
        }();
        if (!batchable) {
            db.execute(sql().insertRepresentation, representationID, itemID.constData(), typeText.constData(),
                       representation.data);
            continue;
        }
        if (batched == 0) {
            if (!batch)
                batch.emplace(db.prepare(sql().insertRepresentationBatch));
            batch->reset();
            batch->bindValue(1, itemID.constData());
            batch->bindValue(2, typeText.constData());
        }
        batch->bindValue(3 + 2 * batched, representationID);
        batch->bindValue(4 + 2 * batched, representation.data);
        if (++batched == representationBatchRows) {
            batch->execute();
            batched = 0;
        }
    }
    keepTypesAfter(db, item.rawIdentifier(), lastBefore, representations);
}

// ---------------------------------------------------------------- running

// The database handle that every operation captures. Runs an operation's
// statements in one read or one write and turns every failure that is not
// already a PersistenceError into `database` with its description.
class Store {
public:
    explicit Store(std::shared_ptr<DatabaseWriter> database) : m_database(std::move(database)) {}

    // Raised by stopDeletions, for every copy of the store.
    const std::atomic<bool> &deletionsStopped() const { return *m_deletionsStopped; }
    void stopDeletions() const { m_deletionsStopped->store(true); }

    template<typename F>
    auto read(F &&work) const
    {
        return guarded([&] { return database().read(work); });
    }

    template<typename F>
    auto write(F &&work) const
    {
        return guarded([&] { return mendingTheIndex([&] { return database().write(work); }); });
    }

    // A write that sync's change capture tells apart by its tag.
    template<typename F>
    auto write(const QString &tag, F &&work) const
    {
        return guarded([&] { return mendingTheIndex([&] { return database().write(tag, work); }); });
    }

    int readsAtOnce() const { return m_database ? m_database->readsAtOnce() : 1; }

    ObservationHandle observe(const QStringList &tables, std::function<void()> onChange) const
    {
        if (!m_database)
            return {};
        return m_database->observe(tables, std::move(onChange));
    }

private:
    // Runs a write; when SQLite refuses it and the full-text index that its
    // triggers keep turns out damaged, rebuilds the index and runs it again.
    template<typename F>
    auto mendingTheIndex(F &&write) const -> std::invoke_result_t<F &>
    {
        try {
            return write();
        } catch (const DatabaseError &error) {
            if (!AppDatabase::mayComeFromADamagedFullTextIndex(error)
                || !AppDatabase::mendFullTextIndex(database(), AppDatabase::FullTextCheck::thorough))
                throw;
        }
        return write();
    }

    template<typename F>
    static auto guarded(F &&body) -> std::invoke_result_t<F &>
    {
        try {
            return body();
        } catch (...) {
            throw PersistenceError::from(std::current_exception());
        }
    }

    DatabaseWriter &database() const
    {
        if (!m_database)
            throw PersistenceError::database(QStringLiteral("No history database is open"));
        return *m_database;
    }

    std::shared_ptr<DatabaseWriter> m_database;
    std::shared_ptr<std::atomic<bool>> m_deletionsStopped = std::make_shared<std::atomic<bool>>(false);
};

// ---------------------------------------------------------------- search

// The structured search without a match expression: only the present filters
// take part, joined with AND in a fixed order; newest first.
QList<ClipboardItem> filteredItems(Connection &db, const StructuredSearch &query, qint64 limit)
{
    std::string conditions;
    QList<DatabaseValue> values;
    const auto require = [&](const std::string &condition) {
        conditions += conditions.empty() ? "\nWHERE " : "\n  AND ";
        conditions += condition;
    };
    if (query.kind) {
        require("\"clipboardItems\".\"kind\" = ?");
        values.append(contentKindName(*query.kind));
    }
    if (query.appBundleFragment) {
        // An item without a source never matches, as in the ranked statement.
        require("\"clipboardItems\".\"sourceBundleID\" LIKE ?");
        values.append(u'%' + *query.appBundleFragment + u'%');
    }
    if (query.before) {
        require("\"clipboardItems\".\"lastCopiedAt\" < ?");
        values.append(dateText(*query.before));
    }
    if (query.after) {
        require("\"clipboardItems\".\"lastCopiedAt\" >= ?");
        values.append(dateText(*query.after));
    }
    if (query.pinned)
        require(*query.pinned ? std::string(sql().pinnedTest) : "NOT (" + sql().pinnedTest + ')');
    values.append(limit);
    const std::string statement =
        sql().selectItems + conditions + "\nORDER BY \"clipboardItems\".\"lastCopiedAt\" DESC\nLIMIT ?";
    return decodeReadable<ClipboardItem>(db, db.queryValues(std::string_view(statement), values));
}

QList<ClipboardItem> rankedFilteredItems(Connection &db, const StructuredSearch &query, const QString &match,
                                         qint64 limit)
{
    static const QString epoch = dateText(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    const auto flag = [](bool present) { return qint64(present ? 1 : 0); };
    return decodeReadable<ClipboardItem>(
        db, db.query(sql().searchFiltered, match, flag(query.kind.has_value()),
                     contentKindName(query.kind.value_or(ContentKind::text)), flag(query.appBundleFragment.has_value()),
                     query.appBundleFragment ? u'%' + *query.appBundleFragment + u'%' : QString(),
                     flag(query.before.has_value()), query.before ? dateText(*query.before) : epoch,
                     flag(query.after.has_value()), query.after ? dateText(*query.after) : epoch,
                     flag(query.pinned.has_value()), flag(query.pinned.value_or(false)), limit));
}

// ---------------------------------------------------------------- items

ItemID upsertByHash(const Store &store, const ClassifiedContent &content, const std::optional<QString> &sourceBundleID,
                    const QDateTime &now)
{
    return store.write([&](Connection &db) -> ItemID {
        const QString nowText = dateText(now);
        // The lookup runs in the write transaction: concurrent captures of
        // one content wait for each other and end as one item.
        if (const auto hit = decodeFirst<ClipboardItem>(db.query(sql().itemByHash, content.contentHash))) {
            db.execute(sql().touch, nowText, hit->id().rawIdentifier());
            return hit->id();
        }
        const ClipboardItem::Draft draft(content.contentHash, content.kind, content.title, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, content.preview,
                                         content.textContent, content.characterCount, content.byteSize, sourceBundleID,
                                         now, now, qint64(1));
        QList<DatabaseValue> values = draft.columnValues();
        values[0] = content.contentHash;
        const auto rawID = db.queryValues(sql().insertItem, values).first([](const Row &row) { return row.text(0); });
        if (!rawID)
            throw PersistenceError::missingRow();
        const auto id = ItemID::fromRawIdentifier(*rawID);
        if (!id)
            throw PersistenceError::database(u"The database gave the new item an identifier that is no UUID: "_qs
                                             + *rawID);
        insertRepresentations(db, *id, content.representations);
        return *id;
    });
}

void touch(const Store &store, const ItemID &item, const QDateTime &date)
{
    store.write([&](Connection &db) { db.execute(sql().touch, dateText(date), item.rawIdentifier()); });
}

QList<ClipboardItem> recentItems(const Store &store, qint64 limit)
{
    return store.read(
        [&](Connection &db) { return decodeReadable<ClipboardItem>(db, db.query(sql().recentItems, limit)); });
}

std::optional<ClipboardItem> item(const Store &store, const ItemID &item)
{
    return store.read([&](Connection &db) { return fetchItem(db, item); });
}

QList<ClipboardItem> search(const Store &store, const QString &match, qint64 limit)
{
    return store.read(
        [&](Connection &db) { return decodeReadable<ClipboardItem>(db, db.query(sql().search, match, limit)); });
}

QList<ClipboardItem> searchStructured(const Store &store, const StructuredSearch &query,
                                      const std::optional<QString> &match, qint64 limit)
{
    return store.read([&](Connection &db) {
        return match ? rankedFilteredItems(db, query, *match, limit) : filteredItems(db, query, limit);
    });
}

// ---------------------------------------------------------------- representations

// Rows of one item from which on its read gives back the file's pages it
// mapped in: a list of a million files brings in hundreds of MiB of them,
// which would stay counted in Quorin's resident memory.
constexpr qsizetype manyRepresentations = 10000;

QList<ItemRepresentation> representations(const Store &store, const ItemID &item)
{
    QList<ItemRepresentation> rows = store.read([&](Connection &db) {
        auto rows = decodeAll<ItemRepresentation>(db.query(sql().representationsOfItem, item.rawIdentifier()));
        if (rows.size() >= manyRepresentations)
            db.dropMappedPages();
        return rows;
    });
    sortByType(rows);
    return rows;
}

// How many rows of other items a read of an item's rows in the table's order
// passes over, beyond as many as it has found of the item's own, before it
// goes on through the index instead.
constexpr qint64 otherRowsAllowed = 1024;

// Where a read finds an item's rows: the first and last rowid of them, and
// the last of the table (which a row added anywhere moves on).
struct RowsFound {
    qint64 first = 0;
    qint64 last = 0;
    qint64 tableLast = 0;

    bool operator==(const RowsFound &) const = default;

    // The rowids from which part `part` of `parts` begins.
    qint64 partStart(int part, int parts) const { return first + (last - first + 1) * part / parts; }
};

// Nothing for an item without rows.
std::optional<RowsFound> rowsFound(Connection &db, const QString &id)
{
    const auto rowid = [&](const SqlText &statement, const auto &...arguments) {
        Cursor rows = db.query(statement, arguments...);
        return rows.next() && !rows.row().isNull(0) ? std::optional(rows.row().integer(0)) : std::nullopt;
    };
    const std::optional<qint64> first = rowid(sql().firstRepresentationRowid, id);
    const std::optional<qint64> last = rowid(sql().lastRepresentationRowid, id);
    if (!first || !last)
        return std::nullopt;
    return RowsFound{*first, *last, rowid(sql().lastRowid).value_or(*last)};
}

// Visits the item's rows of rowids from `from` to `to`, in order, until
// `stop` says so.
void visitRows(Connection &db, const QString &id, qint64 from, qint64 to, const std::atomic_bool &stop,
               const ClipboardRepository::RepresentationVisitor &visit)
{
    const QByteArray idBytes = id.toUtf8();
    // One text for each run of rows of one type (a file list's million
    // share one).
    QByteArray typeBytes;
    QString type;
    // Whether the row is the item's; if so, visits it.
    const auto take = [&](const Row &row) {
        if (row.bytesView(0) != idBytes)
            return false;
        if (const QByteArrayView uti = row.bytesView(1); uti != typeBytes || type.isNull()) {
            typeBytes = uti.toByteArray();
            type = QString::fromUtf8(typeBytes);
        }
        visit(type, row.bytesView(2));
        return true;
    };
    // An item's rows are stored one after the other, in one write: as the
    // table holds them, they are read without the index. Rows added to it
    // later (a thumbnail) may leave many of other items in between: past
    // too many, the rest are found through the index.
    qint64 own = 0;
    qint64 others = 0;
    std::optional<qint64> stoppedAt;
    for (Cursor rows = db.query(sql().representationBytesBetween, from, to); rows.next();) {
        if (stop.load(std::memory_order_relaxed))
            return;
        const Row row = rows.row();
        if (take(row)) {
            ++own;
        } else if (++others > own + otherRowsAllowed) {
            stoppedAt = row.integer(3);
            break;
        }
    }
    if (stoppedAt) {
        for (Cursor rows = db.query(sql().representationBytesAfter, id, *stoppedAt, to); rows.next();) {
            if (stop.load(std::memory_order_relaxed))
                return;
            take(rows.row());
        }
    }
}

void forEachRepresentation(const Store &store, const ItemID &item,
                           const ClipboardRepository::RepresentationVisitor &visit)
{
    store.read([&](Connection &db) {
        const Connection::UnmappedReads unmapped(db);
        const QString id = item.rawIdentifier();
        if (const std::optional<RowsFound> rows = rowsFound(db, id))
            visitRows(db, id, rows->first, rows->last, std::atomic_bool(false), visit);
    });
}

// A part's read waits for the others' to have begun, so that no part hands
// its rows over before each has found them where the first look did.
class PartsStart {
public:
    explicit PartsStart(int parts) : m_parts(parts) {}

    // Tells that a part's read has begun (`same`: it found the rows where
    // the first look did; false also for a part that could not begin) and
    // waits for the others; whether every part found them so. A part that
    // cannot begin within `patience` (the readers all taken) lets the others
    // go, finding nothing the same.
    bool arrive(bool same)
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_same = m_same && same;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, patience, [&] { return m_arrived == m_parts || m_gaveUp; })) {
            m_gaveUp = true;
            m_changed.notify_all();
        }
        return m_same && !m_gaveUp;
    }

private:
    static constexpr std::chrono::seconds patience{2};
    const int m_parts;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_same = true;
    bool m_gaveUp = false;
};

// Readers a read in parts leaves to the other reads of the program.
constexpr int readersLeft = 4;

void forEachRepresentationInParts(const Store &store, const ItemID &item, int parts,
                                  const ClipboardRepository::PartVisitor &visit)
{
    const QString id = item.rawIdentifier();
    const std::optional<RowsFound> found = store.read([&](Connection &db) { return rowsFound(db, id); });
    if (!found)
        return;
    // The parts never take the readers the rest of the program reads on
    // (the GUI thread among them), which wait for none meanwhile.
    parts = int(std::clamp<qint64>(found->last - found->first + 1, 1,
                                   std::clamp(parts, 1, std::max(store.readsAtOnce() - readersLeft, 1))));
    PartsStart start(parts);
    std::atomic_bool stop = false;
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Whether the parts read their rows; false: they are to be read again.
    std::atomic_bool read = true;
    const auto readPart = [&](int part) {
        bool arrived = false;
        try {
            store.read([&](Connection &db) {
                const Connection::UnmappedReads unmapped(db);
                const bool same = rowsFound(db, id) == found;
                arrived = true;
                if (!start.arrive(same)) {
                    read = false;
                    return;
                }
                visitRows(db, id, found->partStart(part, parts), found->partStart(part + 1, parts) - 1, stop,
                          [&](const QString &uti, QByteArrayView bytes) { visit(part, uti, bytes); });
            });
        } catch (...) {
            if (!arrived) {
                // Read again in one read, which tells its own failure.
                read = false;
                start.arrive(false);
                return;
            }
            stop = true;
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    others.reserve(size_t(parts - 1));
    for (int part = 1; part < parts; ++part)
        others.emplace_back(readPart, part);
    readPart(0);
    for (std::thread &other : others)
        other.join();
    if (failure)
        std::rethrow_exception(failure);
    if (read)
        return;
    // One read, cut where the rows are now.
    store.read([&](Connection &db) {
        const Connection::UnmappedReads unmapped(db);
        const std::optional<RowsFound> rows = rowsFound(db, id);
        if (!rows)
            return;
        for (int part = 0; part < parts; ++part) {
            visitRows(db, id, rows->partStart(part, parts), rows->partStart(part + 1, parts) - 1,
                      std::atomic_bool(false),
                      [&](const QString &uti, QByteArrayView bytes) { visit(part, uti, bytes); });
        }
    });
}

QList<QString> representationTypes(const Store &store, const ItemID &item)
{
    return store.read([&](Connection &db) {
        const QString id = item.rawIdentifier();
        if (std::optional<QList<QString>> kept = keptTypes(db, id, lastRepresentationRowid(db, id)))
            return std::move(*kept);
        // Every row of the item is stepped (a file list's million): none of
        // their pages is left resident.
        const Connection::UnmappedReads unmapped(db);
        QList<QString> types;
        for (Cursor rows = db.query(sql().typesOfItem, id); rows.next();)
            types.append(rows.row().text(0));
        return types;
    });
}

std::optional<ItemRepresentation> representation(const Store &store, const ItemID &item, const QString &uti)
{
    return store.read([&](Connection &db) {
        return decodeFirst<ItemRepresentation>(db.query(sql().representationOfType, item.rawIdentifier(), uti));
    });
}

// The bytes of the representation row `id` of `size` bytes, each read in a
// read of its own. A failed read says so and throws nothing: the reader may
// be half-way through handing the bytes on.
ByteSource representationStream(Store store, QString id, qint64 size)
{
    return ByteSource(
        size, [store = std::move(store), id = std::move(id), size](qint64 offset, char *into, qint64 count) {
            try {
                return store.read([&](Connection &db) {
                    std::optional<qint64> rowid;
                    for (Cursor rows = db.query(sql().representationRowid, id); rows.next();)
                        rowid = rows.row().integer(0);
                    return rowid && db.readBlob("itemRepresentations", "data", *rowid, offset, into, count) == size;
                });
            } catch (...) {
                return false;
            }
        });
}

std::optional<ByteSource> representationBytes(const Store &store, const ItemID &item, const QString &uti)
{
    const auto row = store.read([&](Connection &db) -> std::optional<std::pair<QString, qint64>> {
        Cursor rows = db.query(sql().representationBlobOfType, item.rawIdentifier(), uti);
        if (!rows.next())
            return std::nullopt;
        return std::pair(rows.row().text(0), rows.row().integer(1));
    });
    if (!row)
        return std::nullopt;
    return representationStream(store, row->first, row->second);
}

// ---------------------------------------------------------------- deleting

qint64 prune(const Store &store, HistoryCapacity capacity, const QDateTime &now)
{
    const std::optional<QDateTime> cutoff = retentionCutoff(capacity, now);
    if (!cutoff)
        return 0;
    // Retention is this computer's own: sync keeps what a prune removes on
    // the other computers.
    return store.write(ClipboardRepository::pruneWriteTag(), [&](Connection &db) {
        qint64 deleted = 0;
        for (Cursor rows = db.query(sql().prune, dateText(*cutoff)); rows.next();)
            ++deleted;
        return deleted;
    });
}

void clearHistory(const Store &store, bool keepPinned)
{
    store.write([&](Connection &db) { db.execute(keepPinned ? sql().deleteUnpinned : sql().deleteAllItems); });
}

void deleteItem(const Store &store, const ItemID &item)
{
    // Recorded first, in a quick commit of its own: the deletion may take
    // seconds, and the program may end before it does.
    store.write([&](Connection &db) { db.execute(sql().recordDeletion, item.rawIdentifier()); });
    store.write([&](Connection &db) {
        struct Interruption {
            Connection &db;
            ~Interruption() { db.interruptWhen(nullptr); }
        } interruption{db};
        db.interruptWhen(&store.deletionsStopped());
        if (store.deletionsStopped())
            throw PersistenceError::database(QStringLiteral("the deletion was stopped"));
        // The record goes with the item (a cascade).
        db.execute(sql().deleteItem, item.rawIdentifier());
    });
}

QList<ItemID> pendingDeletions(const Store &store)
{
    return store.read([](Connection &db) {
        QList<ItemID> items;
        for (const Row &row : db.query(sql().pendingDeletions)) {
            if (const std::optional<ItemID> item = ItemID::fromRawIdentifier(row.text(0)))
                items.append(*item);
        }
        return items;
    });
}

void stopDeletions(const Store &store)
{
    store.stopDeletions();
}

// ---------------------------------------------------------------- editing items

void renameItem(const Store &store, const ItemID &item, const std::optional<QString> &name)
{
    store.write([&](Connection &db) { db.execute(sql().setName, name, item.rawIdentifier()); });
}

void updateSummary(const Store &store, const ItemID &item, const std::optional<QString> &summary)
{
    store.write([&](Connection &db) { db.execute(sql().setSummary, summary, item.rawIdentifier()); });
}

void updateLinkMetadata(const Store &store, const ItemID &item, const LinkMetadata &metadata)
{
    store.write([&](Connection &db) {
        db.execute(sql().setLinkMetadata, metadata.title, metadata.description, metadata.imageURL, metadata.siteName,
                   item.rawIdentifier());
    });
}

bool updateImageOCR(const Store &store, const ItemID &item, const QString &text, const QString &preview,
                    qint64 characterCount)
{
    return store.write([&](Connection &db) {
        const std::optional<ClipboardItem> current = fetchItem(db, item);
        if (!current || current->kind != ContentKind::image || current->textContent)
            return false;
        db.execute(sql().setRecognisedText, text, preview, characterCount, item.rawIdentifier());
        return true;
    });
}

bool storeImageThumbnail(const Store &store, const ItemID &item, const QByteArray &thumbnail)
{
    return store.write([&](Connection &db) {
        const std::optional<ClipboardItem> current = fetchItem(db, item);
        if (!current || current->kind != ContentKind::image)
            return false;
        const QString thumbnailType(PasteboardTypeID::thumbnail);
        if (db.query(sql().thumbnailExists, item.rawIdentifier(), thumbnailType).next())
            return false;
        insertRepresentations(db, item, {RawRepresentation{thumbnailType, thumbnail}});
        db.execute(sql().addToByteSize, qint64(thumbnail.size()), item.rawIdentifier());
        return true;
    });
}

void updateText(const Store &store, const ItemID &item, const QString &text)
{
    const std::optional<ClassifiedContent> content =
        classify({RawRepresentation{QString(PasteboardTypeID::plainText), text.toUtf8()}});
    if (!content)
        throw PersistenceError::emptyContent();
    store.write([&](Connection &db) {
        if (!fetchItem(db, item))
            throw PersistenceError::missingRow();
        const QString id = item.rawIdentifier();
        db.execute(sql().replaceContent, content->contentHash, contentKindName(content->kind), content->title,
                   content->preview, content->textContent, content->characterCount, content->byteSize, id);
        db.execute(sql().deleteRepresentations, id);
        insertRepresentations(db, item, content->representations);
    });
}

// ---------------------------------------------------------------- pinboards

Pinboard createPinboard(const Store &store, const QString &name, const QString &colorHex)
{
    return store.write([&](Connection &db) {
        const qint64 position =
            db.query(sql().nextPinboardPosition).first([](const Row &row) { return row.integer(0); }).value_or(0);
        const Pinboard::Draft draft(name, colorHex, position);
        std::optional<Pinboard> created =
            decodeFirst<Pinboard>(db.queryValues(sql().insertPinboard, draft.columnValues()));
        if (!created)
            throw PersistenceError::missingRow();
        return std::move(*created);
    });
}

void renamePinboard(const Store &store, const PinboardID &pinboard, const QString &name)
{
    store.write([&](Connection &db) { db.execute(sql().setPinboardName, name, pinboard.rawIdentifier()); });
}

void recolorPinboard(const Store &store, const PinboardID &pinboard, const QString &colorHex)
{
    store.write([&](Connection &db) { db.execute(sql().setPinboardColor, colorHex, pinboard.rawIdentifier()); });
}

void deletePinboard(const Store &store, const PinboardID &pinboard)
{
    store.write([&](Connection &db) { db.execute(sql().deletePinboard, pinboard.rawIdentifier()); });
}

QList<Pinboard> pinboards(const Store &store)
{
    return store.read([](Connection &db) { return decodeReadable<Pinboard>(db, db.query(sql().allPinboards)); });
}

void addToPinboard(const Store &store, const ItemID &item, const PinboardID &pinboard)
{
    store.write([&](Connection &db) {
        const QString itemID = item.rawIdentifier();
        const QString pinboardID = pinboard.rawIdentifier();
        if (decodeFirst<PinboardEntry>(db.query(sql().entryOfPair, itemID, pinboardID)))
            return;
        const qint64 position = db.query(sql().nextEntryPosition, pinboardID)
                                    .first([](const Row &row) { return row.integer(0); })
                                    .value_or(0);
        const PinboardEntry::Draft draft(pinboard, item, position);
        db.executeValues(sql().insertEntry, draft.columnValues());
    });
}

void removeFromPinboard(const Store &store, const ItemID &item, const PinboardID &pinboard)
{
    store.write(
        [&](Connection &db) { db.execute(sql().deleteEntries, item.rawIdentifier(), pinboard.rawIdentifier()); });
}

QList<ClipboardItem> items(const Store &store, const PinboardID &pinboard)
{
    return store.read([&](Connection &db) {
        return decodeReadable<ClipboardItem>(db, db.query(sql().itemsOfPinboard, pinboard.rawIdentifier()));
    });
}

// ---------------------------------------------------------------- observing

ObservationHandle observeChanges(const Store &store, std::function<void()> onChange)
{
    static const QStringList observedTables{QStringLiteral("clipboardItems"), QStringLiteral("pinboards"),
                                            QStringLiteral("pinboardEntries")};
    // Failures of the observation itself never reach the caller.
    try {
        return store.observe(observedTables, std::move(onChange));
    } catch (...) {
        qCWarning(lcDatabase).noquote()
            << QStringLiteral("Could not observe the history: %1").arg(currentExceptionText());
        return ObservationHandle();
    }
}

} // namespace

QString ClipboardRepository::pruneWriteTag()
{
    return QStringLiteral("retention");
}

// Each operation over one handle of the database.
ClipboardRepository ClipboardRepository::live(std::shared_ptr<DatabaseWriter> database)
{
    const Store store(std::move(database));
    return ClipboardRepository{
        .upsertByHash = std::bind_front(quorin::upsertByHash, store),
        .touch = std::bind_front(quorin::touch, store),
        .recentItems = std::bind_front(quorin::recentItems, store),
        .item = std::bind_front(quorin::item, store),
        .search = std::bind_front(quorin::search, store),
        .searchStructured = std::bind_front(quorin::searchStructured, store),
        .representations = std::bind_front(quorin::representations, store),
        .forEachRepresentation = std::bind_front(quorin::forEachRepresentation, store),
        .forEachRepresentationInParts = std::bind_front(quorin::forEachRepresentationInParts, store),
        .representationTypes = std::bind_front(quorin::representationTypes, store),
        .representation = std::bind_front(quorin::representation, store),
        .representationBytes = std::bind_front(quorin::representationBytes, store),
        .prune = std::bind_front(quorin::prune, store),
        .clearHistory = std::bind_front(quorin::clearHistory, store),
        .deleteItem = std::bind_front(quorin::deleteItem, store),
        .pendingDeletions = std::bind_front(quorin::pendingDeletions, store),
        .stopDeletions = std::bind_front(quorin::stopDeletions, store),
        .renameItem = std::bind_front(quorin::renameItem, store),
        .updateSummary = std::bind_front(quorin::updateSummary, store),
        .updateLinkMetadata = std::bind_front(quorin::updateLinkMetadata, store),
        .updateImageOCR = std::bind_front(quorin::updateImageOCR, store),
        .storeImageThumbnail = std::bind_front(quorin::storeImageThumbnail, store),
        .updateText = std::bind_front(quorin::updateText, store),
        .createPinboard = std::bind_front(quorin::createPinboard, store),
        .renamePinboard = std::bind_front(quorin::renamePinboard, store),
        .recolorPinboard = std::bind_front(quorin::recolorPinboard, store),
        .deletePinboard = std::bind_front(quorin::deletePinboard, store),
        .pinboards = std::bind_front(quorin::pinboards, store),
        .addToPinboard = std::bind_front(quorin::addToPinboard, store),
        .removeFromPinboard = std::bind_front(quorin::removeFromPinboard, store),
        .items = std::bind_front(quorin::items, store),
        .observeChanges = std::bind_front(quorin::observeChanges, store),
    };
}

} // namespace quorin
