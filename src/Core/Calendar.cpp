/*
 * Keeps an owned ICU calendar behind State. Each arithmetic call works on a lenient clone, so the
 * stored calendar is never changed. Instants go in as epoch milliseconds and come out as UTC
 * QDateTimes through toDateTime, which refuses values that qint64 or QDateTime cannot hold.
 * startOfDayAt finds a day's start by reading era, year, month, leap-month flag and day, clearing
 * the calendar and setting only those fields back.
 */
#include "Core/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <limits>

namespace quorin {

namespace {

// Narrows a value for ICU's int32_t fields, so 3000000000 gives nothing instead of wrapping.
std::optional<int32_t> toInt32(qint64 value)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

// A private working copy: ICU calendars keep mutable state.
std::unique_ptr<icu::Calendar> workingCopy(const icu::Calendar &calendar)
{
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    if (copy) {
        // With leniency, out-of-range fields roll over into the next unit instead of making
        // getTime fail.
        copy->setLenient(true);
        // A wall time that occurs twice (clocks set back) means its first
        // occurrence; one that is skipped means the instant after the gap.
        copy->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        copy->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    }
    return copy;
}

std::optional<QDateTime> toDateTime(UDate date)
{
    const double millis = double(date);
    // These bounds stay just inside qint64 (about ±9.22e18), so the cast is defined; the negated
    // test also rejects NaN.
    if (!(millis >= -9.2e18 && millis <= 9.2e18))
        return std::nullopt;
    const QDateTime result = QDateTime::fromMSecsSinceEpoch(qint64(millis), Qt::UTC);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> startOfDayAt(icu::Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    // Reading the fields normalises them; then keep the day and clear the time.
    const int32_t era = calendar.get(UCAL_ERA, status);
    const int32_t year = calendar.get(UCAL_YEAR, status);
    const int32_t month = calendar.get(UCAL_MONTH, status);
    const int32_t day = calendar.get(UCAL_DATE, status);
    const int32_t leapMonth = calendar.get(UCAL_IS_LEAP_MONTH, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // After clear() only the date fields are set, so getTime gives the day's earliest wall time.
    // The working copy's skipped-time option moves it past a midnight that does not exist.
    calendar.clear();
    calendar.set(UCAL_ERA, era);
    calendar.set(UCAL_YEAR, year);
    calendar.set(UCAL_MONTH, month);
    calendar.set(UCAL_IS_LEAP_MONTH, leapMonth);
    calendar.set(UCAL_DATE, day);
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return toDateTime(start);
}

} // namespace

struct Calendar::State {
    std::unique_ptr<icu::Calendar> calendar;
};

Calendar::Calendar(std::unique_ptr<State> state) : m_state(std::move(state))
{}

Calendar Calendar::current()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    // Falls back to a Gregorian calendar when ICU cannot build the locale's calendar.
    if (U_FAILURE(status) || !calendar)
        calendar = std::make_unique<icu::GregorianCalendar>(status);
    return Calendar(std::make_unique<State>(State{std::move(calendar)}));
}

std::optional<Calendar> Calendar::gregorian(QByteArrayView zoneId)
{
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.data(), int32_t(zoneId.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString resolvedId;
    // For an unrecognised id, createTimeZone gives ICU's Unknown zone rather than null, so the
    // resolved id is compared against it.
    if (!zone || zone->getID(resolvedId) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release().
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Calendar(std::make_unique<State>(State{std::move(calendar)}));
}

// Deep-copies through clone(), so copies share no mutable ICU state.
Calendar::Calendar(const Calendar &other)
    : m_state(std::make_unique<State>(State{std::unique_ptr<icu::Calendar>(other.m_state->calendar->clone())}))
{}

Calendar &Calendar::operator=(const Calendar &other)
{
    if (this != &other)
        m_state = std::make_unique<State>(State{std::unique_ptr<icu::Calendar>(other.m_state->calendar->clone())});
    return *this;
}

Calendar::Calendar(Calendar &&) noexcept = default;
Calendar &Calendar::operator=(Calendar &&) noexcept = default;
Calendar::~Calendar() = default;

QByteArray Calendar::timeZoneId() const
{
    icu::UnicodeString id;
    m_state->calendar->getTimeZone().getID(id);
    std::string utf8;
    id.toUTF8String(utf8);
    return QByteArray::fromStdString(utf8);
}

std::optional<QDateTime> Calendar::startOfDay(const QDateTime &instant) const
{
    const std::unique_ptr<icu::Calendar> calendar = workingCopy(*m_state->calendar);
    if (!calendar || !instant.isValid())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(UDate(instant.toMSecsSinceEpoch()), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return startOfDayAt(*calendar);
}

std::optional<QDateTime> Calendar::addingDays(const QDateTime &instant, qint64 days) const
{
    const std::optional<int32_t> amount = toInt32(days);
    const std::unique_ptr<icu::Calendar> calendar = workingCopy(*m_state->calendar);
    if (!amount || !calendar || !instant.isValid())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(UDate(instant.toMSecsSinceEpoch()), status);
    // Adding calendar days keeps the wall time, so across a daylight-saving change one day is 23
    // or 25 hours of UTC. status carries any failure through, and one check after getTime covers
    // all three calls.
    calendar->add(UCAL_DATE, *amount, status);
    const UDate moved = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return toDateTime(moved);
}

std::optional<QDateTime> Calendar::startOfDay(qint64 year, qint64 month, qint64 day) const
{
    const std::optional<int32_t> y = toInt32(year);
    // ICU counts months from 0.
    const std::optional<int32_t> m = month > std::numeric_limits<int32_t>::min() ? toInt32(month - 1) : std::nullopt;
    const std::optional<int32_t> d = toInt32(day);
    const std::unique_ptr<icu::Calendar> calendar = workingCopy(*m_state->calendar);
    if (!y || !m || !d || !calendar)
        return std::nullopt;
    calendar->clear();
    calendar->set(*y, *m, *d);
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Setting the normalised instant back lets startOfDayAt read the real day: 31 February reads
    // as early March.
    calendar->setTime(date, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return startOfDayAt(*calendar);
}

} // namespace quorin
