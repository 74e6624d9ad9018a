/*
 * Checks that clipboard items and their representations come back from SQLite exactly as written.
 * A record's column values are inserted with a statement built from its table description. The row
 * is then selected by rowid using the record's own column list and decoded through
 * DatabaseRowReader. The test passes only if encoding, the schema's column types and decoding all
 * agree. Both steps run inside one write on a fresh database from AppDatabase::appDatabase(true).
 */
#include "Persistence/DatabaseRowReader.h"
#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"
#include "Persistence/AppDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Builds a positional INSERT that names every column of the description in its order, with one
// placeholder per column. The values bound later must follow table.columns() order. For columns a
// and b of table t this gives INSERT INTO "t" ("a", "b") VALUES (?, ?).
QString insertSql(const TableDescription &table)
{
    QStringList names;
    QStringList parameters;
    for (const QLatin1StringView column : table.columns()) {
        names << QStringLiteral("\"%1\"").arg(column);
        parameters << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(table.name(), names.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
}

// Selects by SQLite rowid so it can follow an insert through lastInsertRowId. columnListSql fixes
// which columns come back and in what order, and that is the order decode reads. Dereferencing
// first() requires the row to exist.
template<typename Record>
Record readBack(Connection &db, qint64 rowid)
{
    const QString sql = QStringLiteral("SELECT %1 FROM \"%2\" WHERE rowid = ?")
                            .arg(Record::table().columnListSql(), Record::table().name());
    return *db.query(sql, rowid).first([](const Row &row) { return Record::decode(DatabaseRowReader(row)); });
}

} // namespace

// The records' SQL encodings fit the schema's STRICT columns, and rows come
// back through the record decoders unchanged, whatever the physical order.
TEST(DatabaseRowReader, recordsRoundTripThroughTheSchema)
{
    const auto db = AppDatabase::appDatabase(true);
    const QDateTime first(QDate(2026, 3, 7), QTime(9, 5, 1, 250), Qt::UTC);
    // Mixes present, absent (nullopt) and empty fields so the round trip covers each kind of
    // value.
    const ClipboardItem::Draft draft(u"1bbed75d"_qs, ContentKind::link, u"localhost"_qs, std::nullopt, u"A page"_qs,
                                     u"Example"_qs, QString(), std::nullopt, u"Site"_qs, u"https://localhost/a"_qs,
                                     u"https://localhost/a\n"_qs, 20, 20, u"firefox"_qs, first, first.addDays(1), 3);

    db->write([&](Connection &c) {
        // columnValues() must yield its values in the same order as table().columns(), because
        // insertSql binds them by position.
        c.executeValues(insertSql(ClipboardItem::table()), draft.columnValues());
        const ClipboardItem stored = readBack<ClipboardItem>(c, c.lastInsertRowId());
        // The expected item takes its id from the stored row and every other field from the draft,
        // so the field values are what gets compared.
        EXPECT_EQ(ClipboardItem(stored.id(), static_cast<const ClipboardItemFields &>(draft)), stored);

        // The length 6 is passed explicitly so the byte array keeps the bytes after the embedded
        // zero; the blob column must return all six unchanged.
        const ItemRepresentation representation(ID<ItemRepresentation>(), stored.id(), u"public.png"_qs,
                                                QByteArray("\x89PNG\0\xff", 6));
        c.executeValues(insertSql(ItemRepresentation::table()),
                        ItemRepresentation::Draft(representation).columnValues());
        EXPECT_EQ(readBack<ItemRepresentation>(c, c.lastInsertRowId()), representation);
    });
}
