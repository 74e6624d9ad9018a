/*
 * Exercises an LRU cache limited by the total of caller-given costs. Reading an entry makes it the
 * most recent, and an insert that pushes the total past the budget evicts from the least recently
 * used end until it fits.
 */
#include "Core/LruByteCache.h"

#include <QString>

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(LruByteCache, EvictsTheLeastRecentlyUsedBeyondTheBudget)
{
    LruByteCache<QString, int> cache(100);
    cache.insert(QStringLiteral("a"), 1, 40);
    cache.insert(QStringLiteral("b"), 2, 40);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1); // "b" is now the oldest
    // With a budget of 100 and 80 used, adding 40 would make 120, so "b", the least recently used,
    // is evicted and the total returns to 80.
    cache.insert(QStringLiteral("c"), 3, 40);
    EXPECT_EQ(cache.get(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1);
    EXPECT_EQ(cache.get(QStringLiteral("c")), 3);
    EXPECT_EQ(cache.totalCost(), 80);

    // Replacing an entry counts its new cost only.
    cache.insert(QStringLiteral("a"), 4, 60);
    EXPECT_EQ(cache.totalCost(), 100);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 4);
    cache.remove(QStringLiteral("c"));
    EXPECT_EQ(cache.totalCost(), 60);
    EXPECT_EQ(cache.size(), 1);
}

TEST(LruByteCache, AnEntryLargerThanTheBudgetIsNotKept)
{
    LruByteCache<QString, int> cache(100);
    cache.insert(QStringLiteral("small"), 1, 10);
    // A cost of 101 exceeds the budget of 100 on its own, so the entry is dropped while "small"
    // stays; replacing "small" with such a value removes the old entry too, leaving a total of 0.
    cache.insert(QStringLiteral("huge"), 2, 101);
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));
    EXPECT_TRUE(cache.contains(QStringLiteral("small")));
    cache.insert(QStringLiteral("small"), 3, 101);
    EXPECT_FALSE(cache.contains(QStringLiteral("small")));
    EXPECT_EQ(cache.totalCost(), 0);
}

} // namespace
} // namespace quorin
