/*
 * Checks that record bodies survive encoding and decoding unchanged, that column values move
 * between stored rows and sync values by their column kind, and that malformed bodies are refused
 * with a DecodingError. Most tests build a record from identity(), fill its values, assets and
 * times, and pass it through roundTrip. roundTrip clears the values and assets before decoding, so
 * only the body can bring them back. The kept-form test compares encodeKeptBody with encodeBody.
 * The last test writes bodies by hand with QCborStreamWriter to reach inputs that encodeBody does
 * not produce.
 */
#include "Sync/Records/RecordCodec.h"

#include "Core/DecodingError.h"
#include "Sync/Records/SyncTable.h"

#include <QCborStreamWriter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorin {
namespace {

// Gives only the fields a record carries beside its body: type, name, parent name and change tag.
// Tests start from it, so decode is handed these fields and the body must supply the rest.
SyncRecord identity()
{
    SyncRecord record;
    record.type = QStringLiteral("itemRepresentations");
    record.name = QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8:itemRepresentations");
    record.parentName = QStringLiteral("0e5b9a52-4d1c-4a38-9c5f-0a4f1f3f2f11:clipboardItems");
    record.changeTag = 42;
    return record;
}

// Only values and assets are cleared in the copy, so an equal result shows the body carried them;
// times and the identity fields stay in the copy as they were.
SyncRecord roundTrip(const SyncRecord &record)
{
    SyncRecord bare = record;
    bare.values.clear();
    bare.assets.clear();
    return RecordCodec::decode(bare, RecordCodec::encodeBody(record));
}

TEST(RecordCodec, EveryValueTypeRoundTrips)
{
    // Milliseconds are included so the trip must keep fractions of a second.
    const QDateTime date(QDate(2026, 3, 7), QTime(9, 5, 1, 250), Qt::UTC);
    // Serves both as the data_hash value and as the asset digest; the last test refuses a 31-byte
    // digest, while these 32 bytes are accepted.
    const QByteArray digest(32, '\xab');
    SyncRecord record = identity();
    // Each value constructor with its edge cases: text with non-ASCII, a newline and an embedded
    // NUL, empty text, an upper-case UUID, both 64-bit integer limits, zero, infinity, NaN, both
    // booleans, a date in year 1 and raw bytes.
    record.values = {
        {QStringLiteral("uti"), SyncValue::text(QStringLiteral("public.utf8-plain-text"))},
        {QStringLiteral("title"), SyncValue::text(QStringLiteral("Grüße 👋\nzero\u0000in"))},
        {QStringLiteral("empty"), SyncValue::text(QString())},
        {QStringLiteral("id"), SyncValue::uuid(QUuid(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")))},
        {QStringLiteral("largest"), SyncValue::integer(std::numeric_limits<qint64>::max())},
        {QStringLiteral("smallest"), SyncValue::integer(std::numeric_limits<qint64>::min())},
        {QStringLiteral("zero"), SyncValue::integer(0)},
        {QStringLiteral("real"), SyncValue::real(-0.1)},
        {QStringLiteral("infinite"), SyncValue::real(INFINITY)},
        {QStringLiteral("nan"), SyncValue::real(std::nan(""))},
        {QStringLiteral("yes"), SyncValue::boolean(true)},
        {QStringLiteral("no"), SyncValue::boolean(false)},
        {QStringLiteral("firstCopiedAt"), SyncValue::date(date)},
        {QStringLiteral("ancient"), SyncValue::date(QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 1), Qt::UTC))},
        {QStringLiteral("data_hash"), SyncValue::bytes(digest)},
    };
    // The asset is given as a reference of digest and size, not as its bytes.
    record.assets.insert(QStringLiteral("data"), {digest, 123'456'789});
    // Only data gets a column time; every other column is left without one.
    record.raiseColumnTime(u"data", 5);
    record.raiseRecordTime(1'772'874'301'250'000'123);

    const SyncRecord decoded = roundTrip(record);
    EXPECT_EQ(decoded, record);
    // The UUID went in upper case and reads back as lower-case text.
    EXPECT_EQ(decoded.value(QStringLiteral("id"))->toText(), u"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(decoded.recordTime(), 1'772'874'301'250'000'123);
    EXPECT_EQ(decoded.columnTime(u"data"), 5);
    // uti was never given a time, and -1 is what an unset column time reads as.
    EXPECT_EQ(decoded.columnTime(u"uti"), -1);
    // A record with no values, assets or times round-trips as well.
    EXPECT_EQ(roundTrip(identity()), identity());
}

// A server copy as a computer keeps it reads back whole, times and keys
// included, and so does one kept in the form that is sent; only the kept
// form is shorter, and only the sent form is read from other computers.
TEST(RecordCodec, AKeptCopyReadsBackWholeInEitherForm)
{
    const QByteArray digest(32, '\x5a');
    SyncRecord record = identity();
    // id holds the key in the record's own name and itemID the key in its parent name; the values
    // after them only look alike and must come back unchanged.
    record.values = {
        {QStringLiteral("id"), SyncValue::text(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"))},
        {QStringLiteral("itemID"), SyncValue::text(QStringLiteral("0e5b9a52-4d1c-4a38-9c5f-0a4f1f3f2f11"))},
        // Keys in another case, or of another record: they stay as they are.
        {QStringLiteral("upper"), SyncValue::text(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"))},
        {QStringLiteral("other"), SyncValue::text(QStringLiteral("9f1c2d3e-0000-4000-8000-000000000001"))},
        {QStringLiteral("uti"), SyncValue::text(QStringLiteral("public.file-url"))},
        {QStringLiteral("data_hash"), SyncValue::bytes(digest)},
        // A key like a time's, but none: it stays as it is.
        {QStringLiteral("quorin_userModificationTime_"), SyncValue::integer(3)},
    };
    record.assets.insert(QStringLiteral("data"), {digest, 60});
    // Four columns share one time and the record time is one higher, so the same large time recurs
    // across the body.
    for (const char16_t *column : {u"id", u"itemID", u"uti", u"data"})
        record.raiseColumnTime(column, 1'772'874'301'250'000'123);
    record.raiseRecordTime(1'772'874'301'250'000'124);
    // Decoding starts from the identity fields alone, as when a stored copy is read back.
    SyncRecord bare = identity();
    const QByteArray kept = RecordCodec::encodeKeptBody(record);
    const QByteArray sent = RecordCodec::encodeBody(record);
    // decodeKept accepts either form and gives the same record for both.
    EXPECT_EQ(RecordCodec::decodeKept(bare, kept), record);
    EXPECT_EQ(RecordCodec::decodeKept(bare, sent), record);
    // The kept form must be more than 170 bytes shorter than the sent one.
    EXPECT_LT(kept.size() + 100 + 2 * 35, sent.size());
    // decode reads only the sent form, so a kept body is refused.
    EXPECT_THROW(RecordCodec::decode(bare, kept), DecodingError);
    // Without the parent name it was kept with, the parent's key is not guessed.
    SyncRecord orphan = bare;
    orphan.parentName.reset();
    // Clearing parentName alone makes the kept body unreadable, so the kept form depends on the
    // parent name handed to decodeKept.
    EXPECT_THROW(RecordCodec::decodeKept(orphan, kept), DecodingError);
}

TEST(RecordCodec, StoredDatesTravelExactlyAndCompareAsInstants)
{
    const QString stored = QStringLiteral("2026-03-07 09:05:01.250");
    // The stored text is read as a UTC instant with milliseconds, as the next check shows.
    const auto value = SyncValue::fromSql(stored, SyncColumnKind::date);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toDate(), QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1, 250), Qt::UTC));

    SyncRecord record = identity();
    record.values.insert(QStringLiteral("lastCopiedAt"), *value);
    const std::optional<SyncValue> travelled = roundTrip(record).value(QStringLiteral("lastCopiedAt"));
    EXPECT_EQ(travelled, *value);
    // After the trip, toSql writes exactly the text it was read from, milliseconds included.
    EXPECT_EQ(travelled->toSql(SyncColumnKind::date), DatabaseValue(stored));

    // The second stored form is the same instant as its full form, and as
    // that instant in another zone; the text never decides.
    const auto whole = SyncValue::fromSql(QStringLiteral("2026-03-07 09:05:01"), SyncColumnKind::date);
    // Stored text with and without .000 gives equal values.
    EXPECT_EQ(whole, SyncValue::fromSql(QStringLiteral("2026-03-07 09:05:01.000"), SyncColumnKind::date));
    // 10:05:01 at an offset of 3600 seconds is 09:05:01 UTC, so it equals the stored 09:05:01.
    EXPECT_EQ(whole, SyncValue::date(QDateTime(QDate(2026, 3, 7), QTime(10, 5, 1), QTimeZone(3600))));
    // whole lacks the .250 seconds that value has, so they differ.
    EXPECT_NE(whole, value);
    // Values of different kinds are unequal even when their text looks the same.
    EXPECT_NE(SyncValue::text(QStringLiteral("1")), SyncValue::integer(1));
}

TEST(RecordCodec, ColumnValuesReadAndWriteByTheirKind)
{
    using Kind = SyncColumnKind;
    // A stored database value, the column kind it is read as, the sync value expected, and what
    // toSql writes back.
    struct Row {
        const char *name;
        DatabaseValue stored;
        Kind kind;
        std::optional<SyncValue> value; // none: NULL
        DatabaseValue written;          // what toSql gives back
    };
    const QUuid uuid(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    // A whole number in a real column reads as 3 and is written back as 3.0, a boolean is stored
    // as integer 1, and an upper-case UUID is written back in lower case.
    const Row rows[] = {
        {"text", QStringLiteral("link"), Kind::text, SyncValue::text(QStringLiteral("link")), QStringLiteral("link")},
        {"integer", qint64(-7), Kind::integer, SyncValue::integer(-7), qint64(-7)},
        {"real", 2.5, Kind::real, SyncValue::real(2.5), 2.5},
        {"real stored whole", qint64(3), Kind::real, SyncValue::real(3), 3.0},
        {"true", qint64(1), Kind::boolean, SyncValue::boolean(true), qint64(1)},
        {"upper-case UUID", QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), Kind::uuid, SyncValue::uuid(uuid),
         QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")},
        {"NULL", DatabaseValue(), Kind::text, std::nullopt, DatabaseValue()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = SyncValue::fromSql(row.stored, row.kind);
        EXPECT_EQ(value, row.value);
        // NULL gives no value, so there is nothing to write back.
        if (value) {
            EXPECT_EQ(value->toSql(row.kind), row.written);
        }
    }

    struct Refused {
        const char *name;
        DatabaseValue stored;
        Kind kind;
    };
    // Each stored value has the wrong type or form for its kind and must throw rather than
    // convert: text "7" is not an integer, 2 is not a truth value, an ISO date with T and Z
    // matches neither stored form, a number is not a date, braces around a UUID are refused, and
    // so is a BLOB.
    const Refused refused[] = {
        {"text in an integer column", QStringLiteral("7"), Kind::integer},
        {"truth value 2", qint64(2), Kind::boolean},
        {"date in neither form", QStringLiteral("2026-03-07T09:05:01Z"), Kind::date},
        {"number as a date", qint64(0), Kind::date},
        {"UUID with braces", QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"), Kind::uuid},
        {"BLOB", QByteArray("bytes"), Kind::blob},
    };
    for (const Refused &row : refused)
        EXPECT_THROW(SyncValue::fromSql(row.stored, row.kind), DecodingError) << row.name;

    // toSql refuses a value whose kind is not the column's, even text that reads as a UUID; an
    // integer is not written as text, and a date in year 10000 cannot be written.
    EXPECT_THROW(SyncValue::text(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")).toSql(Kind::uuid),
                 DecodingError);
    EXPECT_THROW(SyncValue::date(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)).toSql(Kind::date), DecodingError);
    EXPECT_THROW(SyncValue::integer(1).toSql(Kind::text), DecodingError);
}

TEST(RecordCodec, TheFourTablesMirrorEveryColumn)
{
    // Exactly four record types are registered.
    ASSERT_EQ(SyncTable::all().size(), 4);
    const SyncTable *items = SyncTable::forRecordType(u"clipboardItems");
    const SyncTable *representations = SyncTable::forRecordType(u"itemRepresentations");
    ASSERT_TRUE(items && representations);
    // clipboardItems has 18 columns, the count the outgoing-record test expects column times for.
    EXPECT_EQ(items->columns().size(), 18);
    EXPECT_EQ(items->column(u"lastCopiedAt")->kind, SyncColumnKind::date);
    EXPECT_EQ(items->column(u"kind")->kind, SyncColumnKind::text);
    EXPECT_EQ(items->parentColumn(), std::nullopt);
    EXPECT_EQ(representations->column(u"data")->kind, SyncColumnKind::blob);
    // itemRepresentations names its parent through the itemID column, and that parent is a
    // clipboardItems record; clipboardItems and pinboardEntries have no parent column.
    EXPECT_EQ(representations->parentColumn(), QLatin1StringView("itemID"));
    EXPECT_EQ(representations->parentType(), QLatin1StringView("clipboardItems"));
    EXPECT_EQ(SyncTable::forRecordType(u"pinboardEntries")->parentColumn(), std::nullopt);
    // Lookup takes a bare type, so a type with a suffix is not found.
    EXPECT_EQ(SyncTable::forRecordType(u"clipboardItems:x"), nullptr);
    // recordName lower-cases the key and joins it to the type with a colon.
    EXPECT_EQ(SyncRecord::recordName(u"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", u"pinboards"),
              u"6ba7b810-9dad-11d1-80b4-00c04fd430c8:pinboards");
}

// Bodies written by hand, as another program (or an attacker) might.
using Write = std::function<void(QCborStreamWriter &)>;

// Runs a writer callback into a fresh buffer and returns the bytes written.
QByteArray cbor(const Write &write)
{
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    write(writer);
    return bytes;
}

// Writes a map with no entries, for empty values or assets.
void emptyMap(QCborStreamWriter &w)
{
    w.startMap(0);
    w.endMap();
}

// Writes a three-entry map by hand: the version under v, then values and assets, each written by
// its own callback. The tests pass 1 for a body meant to be otherwise valid and 2 to check another
// version is refused.
QByteArray body(qint64 version, const Write &values, const Write &assets)
{
    return cbor([&](QCborStreamWriter &w) {
        w.startMap(3);
        w.append(QLatin1StringView("v"));
        w.append(version);
        w.append(QLatin1StringView("values"));
        values(w);
        w.append(QLatin1StringView("assets"));
        assets(w);
        w.endMap();
    });
}

// A version-1 body with no assets and a single value named title; the caller writes that value, so
// each bad case differs only there.
QByteArray bodyWithValue(const Write &writeValue)
{
    return body(
        1,
        [&](QCborStreamWriter &w) {
            w.startMap(1);
            w.append(QLatin1StringView("title"));
            writeValue(w);
            w.endMap();
        },
        emptyMap);
}

TEST(RecordCodec, BodiesFromOutsideAreRefusedWholeAndNeverCrash)
{
    // A real body, the base of the cut-short and trailing-byte cases.
    const QByteArray valid = RecordCodec::encodeBody(identity());
    QByteArray nested = bodyWithValue([](QCborStreamWriter &w) {
        w.startArray(0);
        w.endArray();
    });
    QByteArray deep;
    for (int i = 0; i < 200'000; ++i)
        deep.append('\x81'); // an array of one element, 200,000 levels deep
    deep.append('\x01');
    QByteArray hugeString = valid.left(valid.size() - 1);
    hugeString.append("\x7b\x40\x00\x00\x00\x00\x00\x00\x00", 9); // a text of 2^62 bytes, then nothing

    struct Row {
        const char *name;
        QByteArray body;
    };
    const Row rows[] = {
        {"over 4 MiB",
         bodyWithValue([](QCborStreamWriter &w) { w.append(QString(RecordCodec::maximumBodySize, u'x')); })},
        {"a value that is an array", nested},
        {"a value that is a map", bodyWithValue([](QCborStreamWriter &w) {
             // A map as a value is refused even when empty, as is an empty array.
             w.startMap(0);
             w.endMap();
         })},
        {"200,000 nested arrays", deep},
        {"a declared text longer than the body", hugeString},
        {"not CBOR", QByteArray("\xff\xff\xff", 3)},
        {"empty", QByteArray()},
        {"bytes after the end", valid + '\x00'},
        {"cut short", valid.left(valid.size() - 2)},
        {"another version", body(2, emptyMap, emptyMap)},
        {"a part missing", cbor([](QCborStreamWriter &w) {
             // Only the version entry is present, without values or assets.
             w.startMap(1);
             w.append(QLatin1StringView("v"));
             w.append(1);
             w.endMap();
         })},
        {"an integer beyond 64 bits",
         bodyWithValue([](QCborStreamWriter &w) { w.append(std::numeric_limits<quint64>::max()); })},
        {"an unknown tag", bodyWithValue([](QCborStreamWriter &w) {
             // The Base64 tag is applied to a text value.
             w.append(QCborKnownTags::Base64);
             w.append(QLatin1StringView("x"));
         })},
        {"a date that is text", bodyWithValue([](QCborStreamWriter &w) {
             // The Unix-time tag followed by text instead of a number.
             w.append(QCborKnownTags::UnixTime_t);
             w.append(QLatin1StringView("2026-03-07"));
         })},
        {"a date out of range", bodyWithValue([](QCborStreamWriter &w) {
             w.append(QCborKnownTags::UnixTime_t);
             // 1e300 seconds lies far beyond any date QDateTime can hold.
             w.append(1e300);
         })},
        {"null", bodyWithValue([](QCborStreamWriter &w) { w.appendNull(); })},
        {"an asset with a short digest", body(1, emptyMap,
                                              [](QCborStreamWriter &w) {
                                                  // The digest is 31 bytes, one short of the 32 the
                                                  // round-trip tests use.
                                                  w.startMap(1);
                                                  w.append(QLatin1StringView("data"));
                                                  w.startMap(2);
                                                  w.append(QLatin1StringView("digest"));
                                                  w.append(QByteArray(31, 'x'));
                                                  w.append(QLatin1StringView("size"));
                                                  w.append(1);
                                                  w.endMap();
                                                  w.endMap();
                                              })},
    };
    // Each body must throw DecodingError with the "Invalid record body: " prefix; returning
    // normally is reported as a failure.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            RecordCodec::decode(identity(), row.body);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError &error) {
            EXPECT_TRUE(error.description().startsWith(u"Invalid record body: ")) << error.what();
        }
    }
}

} // namespace
} // namespace quorin
