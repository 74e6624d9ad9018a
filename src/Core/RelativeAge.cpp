#include "Core/RelativeAge.h"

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
    static std::map<QString, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
    // The C locale (a session without a language setting) is English for
    // Qt; ICU knows no locale "C" and would fall back to its root data, which
    // has no plural forms ("1 years ago").
    const QString name = locale.language() == QLocale::C ? QStringLiteral("en_US_POSIX") : locale.name();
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
    qint64 months = qint64(to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    while (months > 0 && from.addMonths(int(months)) > to)
        --months;
    return months;
}

// The largest calendar unit with a whole count in the time from `from` to
// `to` (to not before from), from years down to seconds.
struct Reading {
    qint64 count;
    URelativeDateTimeUnit unit;
};

Reading largestUnit(const QDateTime &from, const QDateTime &to)
{
    const qint64 seconds = from.secsTo(to);
    const qint64 months = wholeMonths(from.toLocalTime(), to.toLocalTime());
    const Reading readings[] = {
        {months / 12, UDAT_REL_UNIT_YEAR},
        {months, UDAT_REL_UNIT_MONTH},
        {seconds / (7 * 86400), UDAT_REL_UNIT_WEEK},
        {seconds / 86400, UDAT_REL_UNIT_DAY},
        {seconds / 3600, UDAT_REL_UNIT_HOUR},
        {seconds / 60, UDAT_REL_UNIT_MINUTE},
        {seconds, UDAT_REL_UNIT_SECOND},
    };
    for (const Reading &reading : readings) {
        if (reading.count >= 1)
            return reading;
    }
    return readings[std::size(readings) - 1];
}

QString text(const icu::UnicodeString &phrase)
{
    return QString(reinterpret_cast<const QChar *>(phrase.getBuffer()), phrase.length());
}

} // namespace

QString relativeAge(const QDateTime &lastCopiedAt, const QDateTime &now, const QLocale &locale)
{
    const QDateTime reference = std::max(now, lastCopiedAt);
    if (lastCopiedAt.secsTo(reference) < justNowSeconds)
        return QCoreApplication::translate("CardPresentation", "Just now");
    const icu::RelativeDateTimeFormatter *format = formatter(locale);
    if (!format)
        return QString();
    const Reading chosen = largestUnit(lastCopiedAt, reference);
    icu::UnicodeString phrase;
    UErrorCode status = U_ZERO_ERROR;
    format->formatNumeric(-double(chosen.count), chosen.unit, phrase, status);
    return U_FAILURE(status) ? QString() : text(phrase);
}

QString relativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const icu::RelativeDateTimeFormatter *format = formatter(locale);
    if (!format)
        return QString();
    const QDateTime reference = std::max(now, date);
    icu::UnicodeString phrase;
    UErrorCode status = U_ZERO_ERROR;
    if (date.msecsTo(reference) < 1000) {
        format->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, phrase, status);
    } else {
        const Reading chosen = largestUnit(date, reference);
        format->format(-double(chosen.count), chosen.unit, phrase, status);
    }
    return U_FAILURE(status) ? QString() : text(phrase);
}

} // namespace quorin
