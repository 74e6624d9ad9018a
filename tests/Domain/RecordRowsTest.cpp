/*
 * Checks how stored records map to and from database rows. MemoryRow serves values from memory to
 * decode(), so each test builds a column list, often by changing one column of a sample item, and
 * reads it back. The tests fix the column order and count, and the text forms of kinds, dates and
 * identifiers. They also fix the difference between NULL and empty text, and which
 * RowDecodingError kind and column each bad row reports. Dates that cannot be stored make
 * columnValues() throw DateEncodingError.
 */
#include "Domain/ClipboardItem.h"
#include "Domain/DateEncodingError.h"
#include "Domain/ItemRepresentation.h"
#include "Domain/LinkMetadata.h"
#include "Domain/Pinboard.h"
#include "Domain/PinboardEntry.h"
#include "Domain/RowDecodingError.h"
#include "Domain/RowReader.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

// A result row held in memory; like SQLite, it reads an integer as its text
// when asked for text.
class MemoryRow : public RowReader {
public:
    explicit MemoryRow(QList<DatabaseValue> values) : m_values(std::move(values)) {}

    int columnCount() const override { return int(m_values.size()); }
    // NULL is the monostate alternative of DatabaseValue.
    bool isNull(int column) const override { return std::holds_alternative<std::monostate>(at(column)); }
    QString text(int column) const override
    {
        // Handing an integer over as its decimal text lets a number stored in a date column reach
        // the date parser and fail as invalidDate.
        if (const auto *integer = std::get_if<qint64>(&at(column)))
            return QString::number(*integer);
        return std::get<QString>(at(column));
    }
    // std::get throws std::bad_variant_access when the column holds another type, so a decode that
    // reads the wrong type throws instead of returning a value.
    qint64 integer(int column) const override { return std::get<qint64>(at(column)); }
    double real(int column) const override { return std::get<double>(at(column)); }
    QByteArray bytes(int column) const override { return std::get<QByteArray>(at(column)); }

private:
    const DatabaseValue &at(int column) const { return m_values.at(column); }
    QList<DatabaseValue> m_values;
};

// The milliseconds check that fractions of a second survive the round trip through text.
const QDateTime first(QDate(2026, 3, 7), QTime(9, 5, 1, 250), Qt::UTC);
const QDateTime last(QDate(2026, 3, 8), QTime(10, 0), Qt::UTC);

ClipboardItem sampleItem()
{
    // Eighteen fields in column order. name is absent while linkDescription is an empty but
    // present string, a difference the round-trip test checks.
    return ClipboardItem(ID<ClipboardItem>(), QStringLiteral("1bbed75d"), ContentKind::link,
                         QStringLiteral("example.com"), std::nullopt, QStringLiteral("A page"),
                         QStringLiteral("Example"), QString(), std::nullopt, QStringLiteral("Site"),
                         QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/a\n"), 22, 22,
                         QStringLiteral("firefox"), first, last, 3);
}

// The item's column values with one column replaced.
QList<DatabaseValue> itemRowWith(int column, DatabaseValue value)
{
    QList<DatabaseValue> values = sampleItem().columnValues();
    values[column] = std::move(value);
    return values;
}

// Runs decode and returns the kind of RowDecodingError it throws, writing the error's column
// through the pointer when one is given.
RowDecodingError::Kind decodingFailure(const QList<DatabaseValue> &values, int *column = nullptr)
{
    try {
        ClipboardItem::decode(MemoryRow(values));
    } catch (const RowDecodingError &error) {
        if (column)
            *column = error.column();
        return error.kind();
    }
    // FAIL() only works in functions returning void, so ADD_FAILURE records a non-fatal failure
    // and a kind must still be returned.
    ADD_FAILURE() << "the row decoded";
    return RowDecodingError::Kind::columnCountMismatch;
}

TEST(RecordRows, ItemColumnsInDeclaredOrder)
{
    EXPECT_EQ(ClipboardItem::table().name(), QLatin1StringView("clipboardItems"));
    // The quoted, table-qualified list fixes the positions that the index-based tests below rely
    // on: 0 id, 2 kind, 4 name, 12 and 13 the counts, 15 and 16 the dates, 17 copyCount.
    EXPECT_EQ(
        ClipboardItem::table().columnListSql(),
        QStringLiteral("\"clipboardItems\".\"id\", \"clipboardItems\".\"contentHash\", \"clipboardItems\".\"kind\", "
                       "\"clipboardItems\".\"title\", \"clipboardItems\".\"name\", \"clipboardItems\".\"summary\", "
                       "\"clipboardItems\".\"linkTitle\", \"clipboardItems\".\"linkDescription\", "
                       "\"clipboardItems\".\"linkImageURL\", \"clipboardItems\".\"linkSiteName\", "
                       "\"clipboardItems\".\"preview\", \"clipboardItems\".\"textContent\", "
                       "\"clipboardItems\".\"characterCount\", \"clipboardItems\".\"byteSize\", "
                       "\"clipboardItems\".\"sourceBundleID\", \"clipboardItems\".\"firstCopiedAt\", "
                       "\"clipboardItems\".\"lastCopiedAt\", \"clipboardItems\".\"copyCount\""));
    EXPECT_EQ(ItemRepresentation::table().columnListSql(),
              QStringLiteral("\"itemRepresentations\".\"id\", \"itemRepresentations\".\"itemID\", "
                             "\"itemRepresentations\".\"uti\", \"itemRepresentations\".\"data\""));
    EXPECT_EQ(Pinboard::table().columnListSql(),
              QStringLiteral("\"pinboards\".\"id\", \"pinboards\".\"name\", \"pinboards\".\"colorHex\", "
                             "\"pinboards\".\"position\""));
    // The draft's column list includes the identifier column, even though a draft may lack an
    // identifier.
    EXPECT_EQ(PinboardEntry::Draft::table().columnListSql(),
              QStringLiteral("\"pinboardEntries\".\"id\", \"pinboardEntries\".\"pinboardID\", "
                             "\"pinboardEntries\".\"itemID\", \"pinboardEntries\".\"position\""));
}

TEST(RecordRows, ItemRoundTripsThroughItsColumns)
{
    const ClipboardItem item = sampleItem();
    const QList<DatabaseValue> values = item.columnValues();
    ASSERT_EQ(values.size(), 18);
    // Identifiers are stored as their raw identifier, kinds as name text, an absent name as NULL,
    // and dates as zero-padded UTC text with milliseconds.
    EXPECT_EQ(values[0], DatabaseValue(item.id().rawIdentifier()));
    EXPECT_EQ(values[2], DatabaseValue(QStringLiteral("link")));
    EXPECT_EQ(values[4], DatabaseValue());
    EXPECT_EQ(values[15], DatabaseValue(QStringLiteral("2026-03-07 09:05:01.250")));

    const ClipboardItem read = ClipboardItem::decode(MemoryRow(values));
    EXPECT_EQ(read, item);
    // Equal items must hash equally, as QHash and QSet require.
    EXPECT_EQ(qHash(read), qHash(item));
    EXPECT_FALSE(read.name);
    // Empty text must decode as an empty string, not as an absent value, because only NULL means
    // absent.
    EXPECT_EQ(read.linkDescription, QString()); // the empty text stays present

    ClipboardItem other = item;
    // copyCount takes part in equality, so raising the count makes the items differ.
    ++other.copyCount;
    EXPECT_NE(other, item);
}

TEST(RecordRows, ItemDecodingIsStrict)
{
    // Each case spoils one column of a valid row and names the error kind and column it expects. A
    // column of -1 marks an error tied to no single column, such as a row one column short.
    const struct {
        const char *what;
        QList<DatabaseValue> row;
        RowDecodingError::Kind kind;
        int column;
    } cases[] = {
        {"NULL characterCount", itemRowWith(12, {}), RowDecodingError::Kind::missingRequiredColumn, 12},
        {"NULL byteSize", itemRowWith(13, {}), RowDecodingError::Kind::missingRequiredColumn, 13},
        {"NULL copyCount", itemRowWith(17, {}), RowDecodingError::Kind::missingRequiredColumn, 17},
        {"NULL id", itemRowWith(0, {}), RowDecodingError::Kind::missingRequiredColumn, 0},
        {"unknown kind", itemRowWith(2, QStringLiteral("snippet")), RowDecodingError::Kind::dataCorrupted, 2},
        {"number as date", itemRowWith(16, qint64(20260307)), RowDecodingError::Kind::invalidDate, 16},
        {"empty date", itemRowWith(15, QString()), RowDecodingError::Kind::invalidDate, 15},
        {"bad identifier", itemRowWith(0, QStringLiteral("not-a-uuid")), RowDecodingError::Kind::invalidUuid, 0},
        {"short row", sampleItem().columnValues().mid(0, 17), RowDecodingError::Kind::columnCountMismatch, -1},
    };
    for (const auto &c : cases) {
        // Starting at -2 shows whether decodingFailure wrote a column at all.
        int column = -2;
        EXPECT_EQ(decodingFailure(c.row, &column), c.kind) << c.what;
        EXPECT_EQ(column, c.column) << c.what;
    }

    // A value that does not convert fails the read even when an earlier
    // required column is NULL.
    QList<DatabaseValue> both = itemRowWith(1, {});
    // The NULL sits in column 1 and the bad date in column 16, so the missing value comes first in
    // column order, yet invalidDate is still reported.
    both[16] = QStringLiteral("yesterday");
    EXPECT_EQ(decodingFailure(both), RowDecodingError::Kind::invalidDate);
}

TEST(RecordRows, DecodingErrorNamesTheColumn)
{
    try {
        ClipboardItem::decode(MemoryRow(itemRowWith(17, {})));
        FAIL() << "the row decoded";
    } catch (const RowDecodingError &error) {
        // The description must carry the quoted, table-qualified column name, so the message shows
        // which column failed.
        EXPECT_NE(error.description().indexOf(QStringLiteral("\"clipboardItems\".\"copyCount\"")), -1) << error.what();
    }
}

TEST(RecordRows, UpperCaseKeyTextReadsAsTheSameIdentifier)
{
    const ClipboardItem item = sampleItem();
    // The key column gets the identifier's description() text instead of its stored form, and
    // decoding must still arrive at the same identifier.
    const ClipboardItem read = ClipboardItem::decode(MemoryRow(itemRowWith(0, item.id().description())));
    EXPECT_EQ(read.id(), item.id());
}

TEST(RecordRows, DraftsWriteAnAbsentIdentifierAsNull)
{
    const ClipboardItem item = sampleItem();
    // The draft's fields match the sample item except copyCount, which is 1 here against the
    // item's 3.
    ClipboardItem::Draft fresh(item.contentHash, item.kind, item.title, item.name, item.summary, item.linkTitle,
                               item.linkDescription, item.linkImageURL, item.linkSiteName, item.preview,
                               item.textContent, item.characterCount, item.byteSize, item.sourceBundleID,
                               item.firstCopiedAt, item.lastCopiedAt, 1);
    EXPECT_FALSE(fresh.id);
    const QList<DatabaseValue> values = fresh.columnValues();
    EXPECT_EQ(values[0], DatabaseValue());
    // Columns 1 to 16 match. Column 17 is left out because copyCount differs, and column 0 is NULL
    // for the missing identifier.
    EXPECT_EQ(values.mid(1, 16), item.columnValues().mid(1, 16));
    // A NULL identifier decodes as an absent one for a draft, while ClipboardItem::decode reports
    // it as a missing required column.
    EXPECT_FALSE(ClipboardItem::Draft::decode(MemoryRow(values)).id);

    // A draft made from a stored item keeps that item's identifier and writes exactly the item's
    // columns.
    const ClipboardItem::Draft kept(item);
    EXPECT_EQ(kept.id, item.id());
    EXPECT_EQ(kept.columnValues(), item.columnValues());
}

TEST(RecordRows, UnstorableDateFailsTheWrite)
{
    ClipboardItem item = sampleItem();
    // A year with more than four digits cannot be written as the stored date text, so both the
    // item and its draft throw instead of producing a row.
    item.lastCopiedAt = QDateTime(QDate(33689, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_THROW(item.columnValues(), DateEncodingError);
    EXPECT_THROW(ClipboardItem::Draft(item).columnValues(), DateEncodingError);
}

TEST(RecordRows, SmallRecordsRoundTrip)
{
    // The explicit length keeps the trailing NUL byte, so the blob must round-trip past that NUL
    // rather than stop at it.
    const ItemRepresentation representation(ID<ItemRepresentation>(), ID<ClipboardItem>(), QStringLiteral("public.png"),
                                            QByteArray("\x89PNG\0", 5));
    EXPECT_EQ(ItemRepresentation::decode(MemoryRow(representation.columnValues())), representation);

    const Pinboard pinboard(ID<Pinboard>(), QStringLiteral("Work"), QStringLiteral("#FF3B30"), 2);
    EXPECT_EQ(Pinboard::decode(MemoryRow(pinboard.columnValues())), pinboard);

    const PinboardEntry entry(ID<PinboardEntry>(), pinboard.id(), ID<ClipboardItem>(), 0);
    EXPECT_EQ(PinboardEntry::decode(MemoryRow(entry.columnValues())), entry);
    // A draft built from an entry carries the entry's identifier through encoding and decoding.
    EXPECT_EQ(PinboardEntry::Draft::decode(MemoryRow(PinboardEntry::Draft(entry).columnValues())).id, entry.id());

    QList<DatabaseValue> noPosition = pinboard.columnValues();
    noPosition[3] = DatabaseValue();
    // position is required, so NULL there makes decoding throw.
    EXPECT_THROW(Pinboard::decode(MemoryRow(noPosition)), RowDecodingError);
}

TEST(RecordRows, LinkMetadataWithAnEmptyFieldIsNotEmpty)
{
    EXPECT_TRUE(LinkMetadata().isEmpty());
    const LinkMetadata emptyDescription{std::nullopt, QString(), std::nullopt, std::nullopt};
    // An empty string is a present value, so the metadata counts as empty only when every field is
    // absent.
    EXPECT_FALSE(emptyDescription.isEmpty());
}

} // namespace
} // namespace quorin
