/*
 * Works out when a response goes stale. Cache-Control is read first: "no-store" returns nothing at
 * once, "no-cache" beats any max-age, and only the first max-age counts. Expires is read only when
 * Cache-Control settles nothing, and `fallback` applies when neither header does. `seconds` parses
 * one max-age value and caps it.
 */
#include "ClientsLive/Maps/HttpFreshness.h"

#include "Core/CNumber.h"

#include <QList>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace quorin::HttpFreshness {

namespace {

// Seconds of a max-age value; nothing when it is no non-negative integer.
std::optional<qint64> seconds(QByteArrayView value)
{
    QByteArray text = value.trimmed().toByteArray();
    // Accepts the quoted form too, so "\"60\"" reads as 60.
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        text = text.mid(1, text.size() - 2);
    // A leading digit is required, so a sign, a space or an empty value gives nothing.
    if (text.isEmpty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    // A value too large to read is as good as the largest one caches know.
    constexpr qint64 largest = qint64(1) << 31;
    const bool digitsOnly = std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
    const std::optional<qint64> parsed = parseInt64(QString::fromLatin1(text));
    if (!parsed)
        return digitsOnly ? std::optional(largest) : std::nullopt;
    // A parsed value is capped the same way, so "3000000000" gives 2147483648.
    return qMin(*parsed, largest);
}

} // namespace

QDateTime parseDate(QByteArrayView text)
{
    const QString trimmed = QString::fromLatin1(text.trimmed());
    // Only the fixed form is read, with the C locale supplying the English day and month names.
    // Any other date form gives an invalid result.
    QDateTime date = QLocale::c().toDateTime(trimmed, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return QDateTime();
    // Keeps the parsed clock fields and marks them as UTC, as the text's "GMT" says.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

std::optional<QDateTime> expiry(const std::optional<QByteArray> &cacheControl, const std::optional<QByteArray> &expires,
                                const QDateTime &now, std::chrono::seconds fallback)
{
    if (cacheControl) {
        std::optional<QDateTime> fromMaxAge;
        bool noCache = false;
        for (const QByteArray &directive : cacheControl->split(',')) {
            const qsizetype equals = directive.indexOf('=');
            // The name is the text before '=', or the whole directive, trimmed and lower-cased, so
            // " Max-Age=60" matches.
            const QByteArray name = directive.left(equals < 0 ? directive.size() : equals).trimmed().toLower();
            // Returns even after a max-age has been seen.
            if (name == "no-store")
                return std::nullopt;
            if (name == "no-cache")
                noCache = true;
            if (name == "max-age" && !fromMaxAge) {
                const std::optional<qint64> age =
                    equals < 0 ? std::nullopt : seconds(QByteArrayView(directive).sliced(equals + 1));
                // A max-age with no '=' or a bad value makes the response stale at once.
                fromMaxAge = age ? now.addSecs(*age) : now;
            }
        }
        // Checked after the loop, so "no-cache" wins over max-age in whichever order they appear.
        if (noCache)
            return now;
        if (fromMaxAge)
            return fromMaxAge;
    }
    if (expires) {
        const QDateTime date = parseDate(*expires);
        // An Expires that is no date, such as "0", gives `now`.
        return date.isValid() ? date : now;
    }
    return now.addSecs(fallback.count());
}

} // namespace quorin::HttpFreshness
