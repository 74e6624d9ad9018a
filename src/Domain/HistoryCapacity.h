#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorin {

// How long unpinned history is kept. Stored as the case name.
enum class HistoryCapacity {
    day,
    week,
    month,
    unlimited,
};

inline constexpr std::array<HistoryCapacity, 4> allHistoryCapacities{
    HistoryCapacity::day, HistoryCapacity::week, HistoryCapacity::month, HistoryCapacity::unlimited};

// "day", "week", "month", "unlimited".
QString rawValue(HistoryCapacity capacity);
// Exact match against the four raw values; anything else is no capacity.
std::optional<HistoryCapacity> historyCapacityFromRawValue(QStringView text);

inline size_t qHash(HistoryCapacity capacity, size_t seed = 0) noexcept
{
    return ::qHash(int(capacity), seed);
}

// The instant before which unpinned items are pruned: a fixed number of
// seconds before `now` (a day, 7 days, 30 days), with no calendar involved.
// Nothing for `unlimited`.
std::optional<QDateTime> retentionCutoff(HistoryCapacity capacity, const QDateTime &now);

} // namespace quorin
