/*
 * Converts dates to and from fixed-width UTC text, "yyyy-MM-dd HH:mm:ss.SSS", using the
 * astronomical year. dateText always writes the 23-character form and throws for an invalid date
 * or for a year outside 0000 to 9999. parseDate also accepts the 19-character form without
 * milliseconds, and it returns nothing for any text it cannot read rather than throwing.
 */
#include "Domain/SqlEncoding.h"

#include "Domain/DateEncodingError.h"

#include <iterator>

namespace quorin::SqlEncoding {

namespace {

// Qt numbers years without a year 0 (-1 is 1 BC); the stored text uses the
// astronomical year, where 1 BC is 0000.
int astronomicalYear(int qtYear)
{
    return qtYear > 0 ? qtYear : qtYear + 1;
}

int qtYear(int astronomicalYear)
{
    // For example, astronomical year 0 becomes Qt year -1 and -44 becomes -45; positive years pass
    // through unchanged.
    return astronomicalYear > 0 ? astronomicalYear : astronomicalYear - 1;
}

void putDigits(char16_t *out, int value, int width)
{
    // Fills from the right, so a value of 7 with width 2 writes "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

// The value of `width` ASCII digits at `position`, or -1.
int digits(QStringView text, qsizetype position, int width)
{
    int value = 0;
    for (int i = 0; i < width; ++i) {
        // Callers have checked the text's length first, so every position read here lies inside
        // it.
        const char16_t c = text[position + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString dateText(const QDateTime &date)
{
    if (!date.isValid())
        throw DateEncodingError("Cannot store an invalid date");
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    const int year = astronomicalYear(day.year());
    // Checked after conversion to UTC and to the astronomical year, because only four digits are
    // written.
    if (year < 0 || year > 9999)
        throw DateEncodingError(
            QStringLiteral("Cannot store a date in the year %1: stored dates lie in the years 0000 to 9999")
                .arg(year)
                .toStdString());

    // yyyy-MM-dd HH:mm:ss.SSS; QDateTime holds whole milliseconds, so the
    // fraction is exact.
    char16_t text[] = u"0000-00-00 00:00:00.000";
    putDigits(text, year, 4);
    putDigits(text + 5, day.month(), 2);
    putDigits(text + 8, day.day(), 2);
    putDigits(text + 11, time.hour(), 2);
    putDigits(text + 14, time.minute(), 2);
    putDigits(text + 17, time.second(), 2);
    putDigits(text + 20, time.msec(), 3);
    return QString::fromUtf16(text, qsizetype(std::size(text)) - 1);
}

std::optional<QDateTime> parseDate(QStringView text)
{
    // 19 characters is the form without milliseconds and 23 the form with them.
    if (text.size() != 19 && text.size() != 23)
        return std::nullopt;
    const auto separatorAt = [&](qsizetype position, char16_t c) { return text[position] == QChar(c); };
    if (!separatorAt(4, u'-') || !separatorAt(7, u'-') || !separatorAt(10, u' ') || !separatorAt(13, u':')
        || !separatorAt(16, u':'))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    int millisecond = 0;
    if (text.size() == 23) {
        if (!separatorAt(19, u'.'))
            return std::nullopt;
        millisecond = digits(text, 20, 3);
    }
    // A field containing any non-digit gives -1 from digits, which rejects the text.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || millisecond < 0)
        return std::nullopt;
    const QDate date(qtYear(year), month, day);
    // Rejects well-formed values that are impossible, such as month 13, day 31 of a 30-day month,
    // or hour 24.
    if (!date.isValid() || !QTime::isValid(hour, minute, second, millisecond))
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, millisecond), Qt::UTC);
}

} // namespace quorin::SqlEncoding
