#include "Core/Calendar.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorin {
namespace {

QDateTime utc(const char *iso)
{
    QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    date.setTimeSpec(Qt::UTC);
    return date;
}

TEST(Calendar, StartOfDayFollowsTheZoneAcrossClockChanges)
{
    const auto berlin = Calendar::gregorian("Europe/Berlin");
    ASSERT_TRUE(berlin);
    EXPECT_EQ(berlin->timeZoneId(), QByteArray("Europe/Berlin"));
    // Winter (UTC+1), summer (UTC+2), and the day the clocks go forward.
    EXPECT_EQ(berlin->startOfDay(utc("2024-01-15T12:00:00")), utc("2024-01-14T23:00:00"));
    EXPECT_EQ(berlin->startOfDay(utc("2024-07-15T21:59:59.999")), utc("2024-07-14T22:00:00"));
    EXPECT_EQ(berlin->startOfDay(utc("2024-03-31T20:00:00")), utc("2024-03-30T23:00:00"));

    // São Paulo skipped midnight in 2018: that day began at 01:00 (UTC-3 before, UTC-2 after).
    const auto saoPaulo = Calendar::gregorian("America/Sao_Paulo");
    ASSERT_TRUE(saoPaulo);
    EXPECT_EQ(saoPaulo->startOfDay(utc("2018-11-04T15:00:00")), utc("2018-11-04T03:00:00"));
    EXPECT_EQ(saoPaulo->startOfDay(2018, 11, 4), utc("2018-11-04T03:00:00"));

    // Havana set its clocks back from 01:00 to midnight: the day begins at the first midnight.
    const auto havana = Calendar::gregorian("America/Havana");
    ASSERT_TRUE(havana);
    EXPECT_EQ(havana->startOfDay(utc("2023-11-05T12:00:00")), utc("2023-11-05T04:00:00"));

    EXPECT_FALSE(Calendar::gregorian("Mars/Olympus_Mons"));
}

TEST(Calendar, AddsCalendarDaysAndRejectsWhatItCannotRepresent)
{
    const auto berlin = Calendar::gregorian("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // One calendar day back over the change is 23 hours, keeping 10:00 local time.
    EXPECT_EQ(berlin->addingDays(utc("2024-04-01T08:00:00"), -1), utc("2024-03-31T08:00:00"));
    EXPECT_EQ(berlin->addingDays(utc("2024-04-01T08:00:00"), -2), utc("2024-03-30T09:00:00"));
    EXPECT_EQ(berlin->startOfDay(2024, 3, 7), utc("2024-03-06T23:00:00"));
    // Out-of-range components are read leniently.
    EXPECT_EQ(berlin->startOfDay(2024, 13, 1), utc("2024-12-31T23:00:00"));
    EXPECT_EQ(berlin->startOfDay(2023, 2, 29), utc("2023-02-28T23:00:00"));

    EXPECT_FALSE(berlin->addingDays(utc("2024-04-01T08:00:00"), std::numeric_limits<qint64>::min()));
    EXPECT_FALSE(berlin->addingDays(utc("2024-04-01T08:00:00"), qint64(1) << 40));
    EXPECT_FALSE(berlin->startOfDay(qint64(1) << 40, 1, 1));
    EXPECT_FALSE(berlin->startOfDay(2024, std::numeric_limits<qint64>::min(), 1));
    EXPECT_FALSE(berlin->startOfDay(QDateTime()));

    const Calendar copy = *berlin;
    EXPECT_EQ(copy.startOfDay(2024, 3, 7), berlin->startOfDay(2024, 3, 7));
}

} // namespace
} // namespace quorin
