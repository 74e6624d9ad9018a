/*
 * Turns the time since an item was last copied into a localized "ago" phrase. The unit is chosen
 * by calendar months for years and months, and by elapsed seconds for weeks and shorter. An ICU
 * relative formatter is cached per locale name.
 */
#include "PanelFeature/RelativeAge.h"

#include <QCoreApplication>

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace quorin {

namespace {

constexpr qint64 justNowSeconds = 5;

// One formatter per locale, made on first use: making one loads the
// locale's data.
const icu::RelativeDateTimeFormatter *formatter(const QLocale &locale)
{
    // A failed creation is cached as null. Later calls for that locale therefore return null
    // without trying again.
    static std::map<QString, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
    const QString name = locale.name();
    auto found = formatters.find(name);
    if (found == formatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(name.toLatin1().constData()), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            made.reset();
        found = formatters.emplace(name, std::move(made)).first;
    }
    return found->second.get();
}

// Whole calendar months from `from` to `to` (to not before from).
qint64 wholeMonths(const QDateTime &from, const QDateTime &to)
{
    // Starts from the calendar difference and steps back while adding that many months overshoots.
    // Example: 31 Jan to 1 Mar gives 2; 31 Mar is after 1 Mar, so the result is 1.
    qint64 months = qint64(to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    while (months > 0 && from.addMonths(int(months)) > to)
        --months;
    return months;
}

} // namespace

QString relativeAge(const QDateTime &lastCopiedAt, const QDateTime &now, const QLocale &locale)
{
    // A copy time in the future makes reference equal to it. That gives 0 seconds and "Just now".
    const QDateTime reference = std::max(now, lastCopiedAt);
    const qint64 seconds = lastCopiedAt.secsTo(reference);
    if (seconds < justNowSeconds)
        return QCoreApplication::translate("CardPresentation", "Just now");

    // Local time, so month boundaries follow the user's calendar.
    const QDateTime from = lastCopiedAt.toLocalTime();
    const QDateTime to = reference.toLocalTime();
    const qint64 months = wholeMonths(from, to);
    struct Reading {
        qint64 count;
        URelativeDateTimeUnit unit;
    };
    const Reading readings[] = {
        {months / 12, UDAT_REL_UNIT_YEAR},
        {months, UDAT_REL_UNIT_MONTH},
        {seconds / (7 * 86400), UDAT_REL_UNIT_WEEK},
        {seconds / 86400, UDAT_REL_UNIT_DAY},
        {seconds / 3600, UDAT_REL_UNIT_HOUR},
        {seconds / 60, UDAT_REL_UNIT_MINUTE},
        {seconds, UDAT_REL_UNIT_SECOND},
    };
    const Reading *chosen = &readings[std::size(readings) - 1];
    // The first unit with a count of at least 1, from years down. Example: 10 days gives 0 months,
    // then 1 week.
    for (const Reading &reading : readings) {
        if (reading.count >= 1) {
            chosen = &reading;
            break;
        }
    }
    const icu::RelativeDateTimeFormatter *format = formatter(locale);
    // Returns an empty string when the locale has no formatter or formatting fails.
    if (!format)
        return QString();
    icu::UnicodeString phrase;
    UErrorCode status = U_ZERO_ERROR;
    // The negated count makes ICU phrase the value as past.
    format->formatNumeric(-double(chosen->count), chosen->unit, phrase, status);
    if (U_FAILURE(status))
        return QString();
    // UnicodeString holds UTF-16, the same layout as QChar, and the QString copies its buffer.
    return QString(reinterpret_cast<const QChar *>(phrase.getBuffer()), phrase.length());
}

} // namespace quorin
