/*
 * Maps each history capacity to its stored name and back, and turns a capacity into the instant
 * before which unpinned history is pruned.
 */
#include "Domain/HistoryCapacity.h"

namespace quorin {

QString rawValue(HistoryCapacity capacity)
{
    switch (capacity) {
    case HistoryCapacity::day:
        return QStringLiteral("day");
    case HistoryCapacity::week:
        return QStringLiteral("week");
    case HistoryCapacity::month:
        return QStringLiteral("month");
    case HistoryCapacity::unlimited:
        return QStringLiteral("unlimited");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer;
    // historyCapacityFromRawValue never yields such a value.
    return QString();
}

std::optional<HistoryCapacity> historyCapacityFromRawValue(QStringView text)
{
    for (const HistoryCapacity capacity : allHistoryCapacities) {
        if (text == rawValue(capacity))
            return capacity;
    }
    return std::nullopt;
}

std::optional<QDateTime> retentionCutoff(HistoryCapacity capacity, const QDateTime &now)
{
    // Seconds in a day as a 64-bit count, so month is 30 × 86400 = 2,592,000 seconds before now.
    constexpr qint64 day = 86400;
    switch (capacity) {
    case HistoryCapacity::day:
        return now.addSecs(-day);
    case HistoryCapacity::week:
        return now.addSecs(-7 * day);
    case HistoryCapacity::month:
        return now.addSecs(-30 * day);
    case HistoryCapacity::unlimited:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quorin
