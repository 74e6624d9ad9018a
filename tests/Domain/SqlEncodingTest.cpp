/*
 * Checks the text form that dates and identifiers take in the database. Dates are written as
 * zero-padded UTC text with millisecond precision and parse back to the same instant. Any other
 * text is refused when parsing, and dates that could not be read back are refused when encoding.
 * Identifiers are written as lowercase text.
 */
#include "Domain/SqlEncoding.h"
#include "Domain/DateEncodingError.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace quorin {
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

TEST(SqlEncoding, DatesRoundTripThroughTheirText)
{
    const struct {
        QDateTime date;
        const char *text;
    } cases[] = {
        {utc(2026, 3, 7, 9, 5, 1, 250), "2026-03-07 09:05:01.250"},
        {utc(1999, 12, 31, 23, 59, 59, 999), "1999-12-31 23:59:59.999"},
        {utc(2001, 1, 1, 0, 0, 0), "2001-01-01 00:00:00.000"},
        {utc(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
        {utc(7, 2, 3, 4, 5, 6, 7), "0007-02-03 04:05:06.007"},
        // Qt has no year 0: its year -1 (1 BC) is stored as 0000.
        {utc(-1, 1, 1, 0, 0, 0), "0000-01-01 00:00:00.000"},
        // A local time is stored as its UTC instant.
        {QDateTime(QDate(2026, 3, 7), QTime(11, 5, 1, 250), QTimeZone(2 * 3600)), "2026-03-07 09:05:01.250"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // Each case must both encode to the given text and parse back to an equal UTC date, so the
        // two directions agree.
        EXPECT_EQ(SqlEncoding::dateText(c.date), text);
        const auto read = SqlEncoding::parseDate(text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(*read, c.date) << c.text;
        EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }
    // Zero padding makes text order follow time order: year 999 written as 0999 sorts before year
    // 1000, which unpadded years would reverse.
    EXPECT_LT(SqlEncoding::dateText(utc(999, 1, 1, 0, 0, 0)), SqlEncoding::dateText(utc(1000, 1, 1, 0, 0, 0)));
}

TEST(SqlEncoding, DateTextWithoutFractionReadsAsWholeSeconds)
{
    // The fraction may be left out entirely, but when present it must have exactly three digits.
    EXPECT_EQ(SqlEncoding::parseDate(u"2026-03-07 09:05:01"), utc(2026, 3, 7, 9, 5, 1));
}

TEST(SqlEncoding, OtherDateTextIsNoDate)
{
    const char *cases[] = {
        "",
        "20260307",
        "2026-03-07",
        "2026-03-07T09:05:01.250",
        "2026-03-07 09:05:01.25",
        "2026-03-07 09:05:01.2500",
        "2026-03-07 09:05:01.250Z",
        " 2026-03-07 09:05:01.250",
        "2026-3-07 09:05:01.250",
        "2026-02-30 09:05:01.250",
        "2026-13-01 09:05:01.250",
        "2026-03-07 24:00:00.000",
        "2026-03-07 09:60:01.000",
        "2026-03-07 09:05:60.000",
        "2026-03-07 09:05:01,250",
        "+026-03-07 09:05:01.250",
        "33689-01-01 00:00:00.000",
    };
    // Besides wrong separators, field widths and suffixes, out-of-range values such as month 13,
    // the 30th of February, hour 24 and second 60 are refused rather than rolled over.
    for (const char *text : cases)
        EXPECT_FALSE(SqlEncoding::parseDate(QString::fromLatin1(text))) << text;
    // Fullwidth digits are refused, so only ASCII digits count.
    EXPECT_FALSE(SqlEncoding::parseDate(u"２０２６-03-07 09:05:01.250"));
}

TEST(SqlEncoding, DatesThatWouldNotReadBackAreRefused)
{
    const QDateTime cases[] = {
        QDateTime(),
        utc(10000, 1, 1, 0, 0, 0),
        utc(33689, 1, 1, 0, 0, 0),
        utc(-2, 12, 31, 23, 59, 59),
        QDateTime(QDate(9999, 12, 31), QTime(23, 30), QTimeZone(-3600)),
    };
    // The last case is a local time late in year 9999 at UTC minus one hour, whose UTC instant
    // falls in year 10000, so the limit applies to the UTC date. Year -2 falls before 0000, the
    // earliest year the text can hold.
    for (const QDateTime &date : cases)
        EXPECT_THROW(SqlEncoding::dateText(date), DateEncodingError) << date.toString().toStdString();
}

TEST(SqlEncoding, IdentifiersAreLowerCaseText)
{
    struct Record {};
    const auto id = ID<Record>::fromRawIdentifier(u"6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    ASSERT_TRUE(id);
    // An identifier read in upper case is still written in lower case, and an absent identifier
    // becomes NULL.
    EXPECT_EQ(SqlEncoding::value(*id), DatabaseValue(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")));
    EXPECT_EQ(SqlEncoding::value(std::optional<ID<Record>>()), DatabaseValue());
}

} // namespace
} // namespace quorin
