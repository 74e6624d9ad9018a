/*
 * Tests CurrencyRateSnapshot's JSON form and its equality. Encoding writes fetchedAt, base, rates
 * and isStale in that order, with the rate keys sorted, and returns nothing when a rate is NaN.
 * Decoding requires all four members with the right JSON types, ignores extra members, and reports
 * a missing key, a wrong type or an unusable time value through distinct DecodingError kinds.
 * Equality treats rates as an unordered mapping, and a NaN rate never matches.
 */
#include "Domain/Interpretation/CurrencyRateSnapshot.h"

#include "Core/DecodingError.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace quorin {
namespace {

QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The time has a millisecond part and the rates are inserted with USD first, so the encoding must
// show fractional seconds and sort the rate keys.
CurrencyRateSnapshot sample()
{
    return {QDateTime::fromMSecsSinceEpoch(1709800000123, Qt::UTC),
            QStringLiteral("EUR"),
            {{QStringLiteral("USD"), 1.0875}, {QStringLiteral("JPY"), 161.2}},
            true};
}

TEST(CurrencyRateSnapshot, EncodesMembersInOrderAndDecodesBack)
{
    const CurrencyRateSnapshot snapshot = sample();
    const std::optional<QByteArray> json = snapshot.toJson();
    ASSERT_TRUE(json);
    // The date is seconds since 2001-01-01 00:00:00 UTC.
    EXPECT_EQ(
        *json,
        QByteArray(R"({"fetchedAt":731492800.123,"base":"EUR","rates":{"JPY":161.2,"USD":1.0875},"isStale":true})"));
    EXPECT_EQ(CurrencyRateSnapshot::fromJson(QJsonDocument::fromJson(*json).object()), snapshot);

    // This instant is the encoding's reference point, so fetchedAt is written as the integer 0 and
    // the empty rates as {}.
    const CurrencyRateSnapshot empty{
        QDateTime::fromMSecsSinceEpoch(978307200000, Qt::UTC), QStringLiteral("USD"), {}, false};
    EXPECT_EQ(*empty.toJson(), QByteArray(R"({"fetchedAt":0,"base":"USD","rates":{},"isStale":false})"));
    EXPECT_EQ(CurrencyRateSnapshot::fromJson(QJsonDocument::fromJson(*empty.toJson()).object()), empty);

    CurrencyRateSnapshot broken = sample();
    broken.rates.insert(QStringLiteral("XXX"), std::nan(""));
    // A NaN rate has no JSON number form, so toJson returns nullopt instead of a document.
    EXPECT_FALSE(broken.toJson());
}

TEST(CurrencyRateSnapshot, DecodingRequiresEveryMemberWithItsKind)
{
    // Keys are case-sensitive, so "Base" and "IsStale" count as missing. A string time, a string
    // rate, an array for rates and a number for isStale are type mismatches. The numeric time
    // 1e300 has the right type but is rejected as dataCorrupted.
    const std::pair<const char *, DecodingError::Kind> cases[] = {
        {R"({"fetchedAt":1,"base":"EUR","rates":{}})", DecodingError::Kind::keyNotFound},
        {R"({"fetchedAt":1,"Base":"EUR","rates":{},"isStale":false})", DecodingError::Kind::keyNotFound},
        {R"({"fetchedAt":1,"base":"EUR","rates":{},"IsStale":false})", DecodingError::Kind::keyNotFound},
        {R"({"fetchedAt":1,"base":7,"rates":{},"isStale":false})", DecodingError::Kind::typeMismatch},
        {R"({"fetchedAt":"2024-01-01","base":"EUR","rates":{},"isStale":false})", DecodingError::Kind::typeMismatch},
        {R"({"fetchedAt":1,"base":"EUR","rates":{"USD":"1.1"},"isStale":false})", DecodingError::Kind::typeMismatch},
        {R"({"fetchedAt":1,"base":"EUR","rates":[],"isStale":false})", DecodingError::Kind::typeMismatch},
        {R"({"fetchedAt":1,"base":"EUR","rates":{},"isStale":1})", DecodingError::Kind::typeMismatch},
        {R"({"fetchedAt":1e300,"base":"EUR","rates":{},"isStale":false})", DecodingError::Kind::dataCorrupted},
    };
    for (const auto &[json, kind] : cases) {
        try {
            CurrencyRateSnapshot::fromJson(parse(json));
            ADD_FAILURE() << "decoded " << json;
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), kind) << json;
        }
    }
    // An unknown extra member does not make decoding fail.
    EXPECT_NO_THROW(
        CurrencyRateSnapshot::fromJson(parse(R"({"fetchedAt":1,"base":"EUR","rates":{},"isStale":false,"extra":0})")));
}

TEST(CurrencyRateSnapshot, EqualityIgnoresInsertionOrderAndNeverMatchesNaN)
{
    CurrencyRateSnapshot a = sample();
    // b gets the same rates as a, inserted in the opposite order.
    CurrencyRateSnapshot b{a.fetchedAt, a.base, {}, a.isStale};
    b.rates.insert(QStringLiteral("USD"), 1.0875);
    b.rates.insert(QStringLiteral("JPY"), 161.2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    a.rates.insert(QStringLiteral("GBP"), std::nan(""));
    b.rates.insert(QStringLiteral("GBP"), std::nan(""));
    // NaN never equals itself, so otherwise identical snapshots holding a NaN rate compare
    // unequal.
    EXPECT_NE(a, b);
    b.rates.insert(QStringLiteral("GBP"), 0.85);
    a.rates.insert(QStringLiteral("GBP"), 0.85);
    // Once both GBP rates are replaced by 0.85, only isStale differs, and that alone breaks
    // equality.
    b.isStale = false;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace quorin
