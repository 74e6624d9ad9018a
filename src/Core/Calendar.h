#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <memory>
#include <optional>

namespace quorin {

// Calendar arithmetic in a time zone (ICU's calendars): the start of a day,
// adding days, and a date from year, month and day. Every date in and out is
// a UTC QDateTime. An operation that the calendar cannot carry out (numbers
// out of its range, an instant outside the calendar's span) gives nothing.
//
// A value type: copies are independent; every operation is const and may be
// called from several threads at once.
class Calendar {
public:
    // The user's calendar (from the locale, e.g. Buddhist for th_TH) in the
    // system's time zone.
    static Calendar current();
    // The Gregorian calendar in the time zone `zoneId` ("Europe/Berlin",
    // "UTC"); nothing for an unknown zone.
    static std::optional<Calendar> gregorian(QByteArrayView zoneId);

    Calendar(const Calendar &other);
    Calendar &operator=(const Calendar &other);
    Calendar(Calendar &&) noexcept;
    Calendar &operator=(Calendar &&) noexcept;
    ~Calendar();

    // The time zone's identifier ("Europe/Berlin").
    QByteArray timeZoneId() const;

    // The first instant of the day that contains `instant`, in this calendar's
    // time zone (01:00 where the clocks skip midnight).
    std::optional<QDateTime> startOfDay(const QDateTime &instant) const;
    // `instant` moved by `days` calendar days (negative: back), keeping the
    // local time of day where it exists.
    std::optional<QDateTime> addingDays(const QDateTime &instant, qint64 days) const;
    // The start of the day with these components, as the calendar reads them
    // (leniently: month 13 is the first month of the next year).
    std::optional<QDateTime> startOfDay(qint64 year, qint64 month, qint64 day) const;

private:
    struct State;
    explicit Calendar(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace quorin
