/*
 * Checks parseSearchQuery and ftsQuery. parseSearchQuery splits a typed query into filters for
 * kind, app, pinned state and date bounds, and keeps the remaining words as free text. ftsQuery
 * turns that free text into an FTS5 expression. Relative and calendar dates resolve to the start
 * of a day in the given Calendar's zone, so the cases pick moments around clock changes. An
 * in-memory FTS5 table checks that SQLite accepts the generated expressions, and the retention
 * cutoffs of HistoryCapacity are checked last.
 */
#include "Domain/StructuredSearch.h"
#include "Core/Calendar.h"
#include "Domain/HistoryCapacity.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <sqlite3.h>

namespace quorin {

// GoogleTest finds this overload through argument-dependent lookup in quorin and uses it to print
// a StructuredSearch when an expectation fails. Absent fields show as - or -1.
void PrintTo(const StructuredSearch &search, std::ostream *os)
{
    const auto date = [](const std::optional<QDateTime> &d) {
        return d ? d->toString(Qt::ISODateWithMs).toStdString() : std::string("-");
    };
    *os << "{\"" << search.freeText.toStdString() << "\" kind=" << (search.kind ? int(*search.kind) : -1)
        << " app=" << search.appBundleFragment.value_or(u"-"_qs).toStdString()
        << " pinned=" << (search.pinned ? int(*search.pinned) : -1) << " before=" << date(search.before)
        << " after=" << date(search.after) << "}";
}

namespace {

QDateTime utc(const char *iso)
{
    // The text carries no zone, so the spec is set to UTC after parsing, which makes the clock
    // time read as UTC.
    QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    date.setTimeSpec(Qt::UTC);
    return date;
}

struct QueryCase {
    const char16_t *query;
    StructuredSearch expected;
};

// Monday 1 April 2024, 10:00 in Berlin: the clocks went forward on Sunday.
const QDateTime now = utc("2024-04-01T08:00:00");
// Berlin runs at UTC plus two after the change, so midnight today is 22:00 UTC the evening before.
// Sunday began before the change, at UTC plus one, so at 23:00 UTC, only 23 hours before today's
// start.
const QDateTime startOfToday = utc("2024-03-31T22:00:00");
const QDateTime startOfSunday = utc("2024-03-30T23:00:00");

StructuredSearch freeText(const char16_t *text)
{
    return StructuredSearch{QString::fromUtf16(text), {}, {}, {}, {}, {}};
}

TEST(StructuredSearch, ParsesFiltersAndKeepsEverythingElseAsTyped)
{
    const Calendar berlin = *Calendar::gregorian("Europe/Berlin");
    // Keys and known values match regardless of case. An unknown value, an empty value or an
    // unknown key leaves the word in the free text. The free text is rejoined with single spaces,
    // and any Unicode whitespace counts as a separator.
    const QueryCase cases[] = {
        {u"", {}},
        {u" \t\n\u3000 ", {}},
        {u"TYPE:Image IS:PINNED BEFORE:Today", {{}, ContentKind::image, {}, true, startOfToday, {}}},
        {u"type:photo type: is:starred", freeText(u"type:photo type: is:starred")},
        {u"app:Com.Apple.Safari", {{}, {}, u"com.apple.safari"_qs, {}, {}, {}}},
        {u"app:a:b", {{}, {}, u"a:b"_qs, {}, {}, {}}},
        {u"see https://example.com/x", freeText(u"see https://example.com/x")},
        {u"Hello type:link\tWorld\n", {u"Hello World"_qs, ContentKind::link, {}, {}, {}, {}}},
        {u"a\u3000b\u2028c", freeText(u"a b c")},
        {u"type:image type:link", {{}, ContentKind::link, {}, {}, {}, {}}},
        {u"type:image type:foo", {u"type:foo"_qs, ContentKind::image, {}, {}, {}, {}}},
        {u"type:rich type:RichText", {{}, ContentKind::richText, {}, {}, {}, {}}},
        {u"type:text type:file", {{}, ContentKind::file, {}, {}, {}, {}}},
        {u"type:color is:unpinned", {{}, ContentKind::color, {}, false, {}, {}}},
        {u"is:pinned is:NotPinned", {{}, {}, {}, false, {}, {}}},
        {u":x foo: Key:", freeText(u":x foo: Key:")},
        {u"after:0d", {{}, {}, {}, {}, {}, startOfToday}},
        {u"after:-0D", {{}, {}, {}, {}, {}, startOfToday}},
        {u"after:today after:foo", {u"after:foo"_qs, {}, {}, {}, {}, startOfToday}},
        {u"before:yesterday", {{}, {}, {}, {}, startOfSunday, {}}},
        {u"after:1d", {{}, {}, {}, {}, {}, startOfSunday}},
        {u"after:+2d", {{}, {}, {}, {}, {}, utc("2024-03-29T23:00:00")}},
        {u"after:2w", {{}, {}, {}, {}, {}, utc("2024-03-17T23:00:00")}},
        {u"before:2024-03-07 after:2024-3-7", {{}, {}, {}, {}, utc("2024-03-06T23:00:00"), utc("2024-03-06T23:00:00")}},
        {u"after:2024-07-01", {{}, {}, {}, {}, {}, utc("2024-06-30T22:00:00")}},
        {u"after:2024-13-01", {{}, {}, {}, {}, {}, utc("2024-12-31T23:00:00")}},
        // Not dates.
        {u"before:-1d before:d before:1.5d before:3dd before:2024-01-05d before:\u0663d",
         freeText(u"before:-1d before:d before:1.5d before:3dd before:2024-01-05d before:\u0663d")},
        {u"after:24-01-05 after:2024-01 after:2024-01-05- after:2024--01-05 after:2024-01-x",
         freeText(u"after:24-01-05 after:2024-01 after:2024-01-05- after:2024--01-05 after:2024-01-x")},
        // Numbers too large to read or to count in days: no date, and parsing goes on.
        {u"after:99999999999999999999d after:1317624576693539402w after:9223372036854775807d type:link",
         {u"after:99999999999999999999d after:1317624576693539402w after:9223372036854775807d"_qs,
          ContentKind::link,
          {},
          {},
          {},
          {}}},
        {u"after:3000000000d after:2024-99999999999999999999-01 after:2024-4294967296-01",
         freeText(u"after:3000000000d after:2024-99999999999999999999-01 after:2024-4294967296-01")},
    };
    // Counts go back in days or weeks from today's start: after:1d is Sunday's start, 23 hours
    // back across the change, and after:2w is fourteen days back. -0d still means today and +2d is
    // read, but -1d is kept as text. A summer date resolves at UTC plus two, and month 13 carries
    // over into January of the next year.
    for (const QueryCase &c : cases) {
        const QString query = QString::fromUtf16(c.query);
        // When a key repeats, a later valid value replaces an earlier one. A later invalid value
        // stays as text, and the earlier value holds.
        const StructuredSearch search = parseSearchQuery(query, now, berlin);
        EXPECT_EQ(search, c.expected) << query.toStdString();
        // hasFilters must be true exactly when any filter field is set, whatever the free text
        // holds.
        EXPECT_EQ(search.hasFilters(), c.expected.kind || c.expected.appBundleFragment || c.expected.pinned
                                           || c.expected.before || c.expected.after);
    }
}

TEST(StructuredSearch, DatesStartWhereTheZoneStartsTheDay)
{
    // São Paulo skipped midnight on 4 November 2018: that day began at 01:00 local time.
    const Calendar saoPaulo = *Calendar::gregorian("America/Sao_Paulo");
    const QDateTime sunday = utc("2018-11-04T15:00:00");
    // From that day the zone runs at UTC minus two, so a day starting at 01:00 local time starts
    // at 03:00 UTC. The explicit date gives the same instant.
    EXPECT_EQ(parseSearchQuery(u"after:today", sunday, saoPaulo).after, utc("2018-11-04T03:00:00"));
    EXPECT_EQ(parseSearchQuery(u"after:2018-11-04", sunday, saoPaulo).after, utc("2018-11-04T03:00:00"));
    // The day before began at an ordinary midnight at UTC minus three, which is also 03:00 UTC.
    EXPECT_EQ(parseSearchQuery(u"before:1d", sunday, saoPaulo).before, utc("2018-11-03T03:00:00"));
}

struct Fts5 {
    Fts5()
    {
        // The rows hold quotes, accented letters and FTS5 operator words, so a quoting mistake
        // shows up as a wrong count or a refusal.
        sqlite3_open(":memory:", &db);
        exec("CREATE VIRTUAL TABLE items USING fts5(text, tokenize='unicode61');"
             "INSERT INTO items VALUES ('hello world'), ('say \"hi\" there'), ('caf\xc3\xa9 cr\xc3\xa8me'),"
             "('a:b NEAR( AND OR NOT');");
    }
    ~Fts5() { sqlite3_close(db); }

    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

    // The number of rows the expression matches, or -1 when FTS5 refuses it.
    int matches(const QString &expression)
    {
        sqlite3_stmt *statement = nullptr;
        // When FTS5 cannot parse a MATCH expression, sqlite3_step returns an error instead of a
        // row, and that maps to -1.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM items WHERE items MATCH ?", -1, &statement, nullptr);
        const QByteArray utf8 = expression.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when the function
        // returns.
        sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return count;
    }

    sqlite3 *db = nullptr;
};

TEST(StructuredSearch, FtsQueryQuotesEveryWordAndPrefixesTheLast)
{
    // Each word is wrapped in double quotes with any inner quotes doubled, and only the last word
    // gets the * prefix marker.
    EXPECT_EQ(ftsQuery(u"hello"), u"\"hello\"*"_qs);
    EXPECT_EQ(ftsQuery(u" say\t\"hi\" \n"), u"\"say\" \"\"\"hi\"\"\"*"_qs);
    EXPECT_EQ(ftsQuery(u"a\u3000b"), u"\"a\" \"b\"*"_qs);
    EXPECT_EQ(ftsQuery(u""), std::nullopt);
    EXPECT_EQ(ftsQuery(u" \t\n"), std::nullopt);

    Fts5 fts;
    // Counts are against the four rows, and every word must match within one row, so "hello there"
    // finds none. Punctuation, lone quotes and operator words give 0 or a literal match, never -1,
    // because quoting keeps FTS5 syntax out of the expression.
    const std::pair<const char16_t *, int> cases[] = {
        {u"hel", 1},         {u"world hel", 1},
        {u"say \"hi", 1},    {u"caf\u00e9 cr", 1},
        {u"hello there", 0}, {u"\"", 0},
        {u"- * ( ) ^ :", 0}, {u"a:b NEAR( AND OR NOT", 1},
        {u"\"\"\" '", 0},    {u"\U0001F389 \u00e9", 0},
    };
    for (const auto &[text, expected] : cases) {
        // The dereference relies on every case containing a word, since ftsQuery gives no
        // expression for blank text.
        const QString expression = *ftsQuery(QString::fromUtf16(text));
        EXPECT_EQ(fts.matches(expression), expected) << expression.toStdString();
        // The parser's free text gives the same expression.
        EXPECT_EQ(ftsQuery(parseSearchQuery(QString::fromUtf16(text), now, *Calendar::gregorian("UTC")).freeText),
                  expression);
    }
}

TEST(HistoryCapacity, RawValuesAndCutoffs)
{
    // Every capacity survives conversion to its raw text and back. Raw values are matched with
    // their case, so "Day" is unknown.
    for (const HistoryCapacity capacity : allHistoryCapacities)
        EXPECT_EQ(historyCapacityFromRawValue(rawValue(capacity)), capacity);
    EXPECT_EQ(rawValue(HistoryCapacity::unlimited), u"unlimited"_qs);
    EXPECT_EQ(historyCapacityFromRawValue(u"Day"), std::nullopt);
    EXPECT_EQ(historyCapacityFromRawValue(u"year"), std::nullopt);

    // Plain seconds, also across the Berlin clock change on 31 March 2024.
    const QDateTime afterChange = QDateTime(QDate(2024, 3, 31), QTime(12, 0), QTimeZone("Europe/Berlin"));
    // The day cutoff subtracts exactly 86400 seconds, so across Berlin's clock change it lands at
    // 11:00 the day before rather than 12:00.
    EXPECT_EQ(retentionCutoff(HistoryCapacity::day, afterChange), afterChange.addSecs(-86400));
    EXPECT_EQ(afterChange.toMSecsSinceEpoch() - retentionCutoff(HistoryCapacity::day, afterChange)->toMSecsSinceEpoch(),
              86400000);
    EXPECT_EQ(retentionCutoff(HistoryCapacity::week, now), utc("2024-03-25T08:00:00"));
    // A week is seven days of seconds and a month is thirty: from 08:00 UTC, both cutoffs land at
    // 08:00 UTC that many days earlier.
    EXPECT_EQ(retentionCutoff(HistoryCapacity::month, now), utc("2024-03-02T08:00:00"));
    // Unlimited history has no cutoff.
    EXPECT_EQ(retentionCutoff(HistoryCapacity::unlimited, now), std::nullopt);
}

} // namespace
} // namespace quorin
