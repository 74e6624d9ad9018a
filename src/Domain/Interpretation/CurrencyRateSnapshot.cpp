/*
 * Gives CurrencyRateSnapshot value equality, a hash that agrees with it, and a JSON form. encode
 * writes the fetch time as seconds since the reference instant, the base code, the rates as a
 * nested object and the stale flag; fromJson reads the same four keys back, rejecting a wrong type
 * or an out-of-range time with a DecodingError and rounding the time to whole milliseconds. Rates
 * live in a QMap, so equality, hashing and encoding all walk them in key order.
 */
#include "Domain/Interpretation/CurrencyRateSnapshot.h"

#include "Core/DecodingError.h"
#include "Core/JsonDecoding.h"
#include "Core/JsonWriter.h"
#include "Domain/Interpretation/CanonicalText.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <cmath>

namespace quorin {

using ::qHash;

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMillis = 978307200000;

// Builds the type-mismatch error, naming the expected type in the message, such as "Double" for
// fetchedAt.
DecodingError mismatch(const QString &key, const char *expected)
{
    return DecodingError(DecodingError::Kind::typeMismatch,
                         QStringLiteral("Expected to decode %1 for key \"%2\" but found another type.")
                             .arg(QLatin1String(expected), key));
}

} // namespace

bool operator==(const CurrencyRateSnapshot &a, const CurrencyRateSnapshot &b)
{
    // Sizes are compared before the paired walk, so the right-hand iterator never runs past its
    // end.
    if (a.fetchedAt != b.fetchedAt || a.base != b.base || a.isStale != b.isStale || a.rates.size() != b.rates.size())
        return false;
    for (auto left = a.rates.cbegin(), right = b.rates.cbegin(); left != a.rates.cend(); ++left, ++right) {
        // Rates compare numerically, so 0.0 and -0.0 are equal while a NaN rate makes a snapshot
        // unequal even to itself.
        if (left.key() != right.key() || !numericallyEqual(left.value(), right.value()))
            return false;
    }
    return true;
}

size_t qHash(const CurrencyRateSnapshot &snapshot, size_t seed) noexcept
{
    seed = qHash(snapshot.fetchedAt, seed);
    seed = qHash(snapshot.base, seed);
    // QMap iterates in key order, so the hash does not depend on insertion order.
    for (auto rate = snapshot.rates.cbegin(); rate != snapshot.rates.cend(); ++rate)
        seed = qHashNumeric(rate.value(), qHash(rate.key(), seed));
    return qHash(snapshot.isStale, seed);
}

void CurrencyRateSnapshot::encode(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(u"fetchedAt");
    // Seconds relative to the reference instant: a fetch 1,500 ms after it is written as 1.5.
    writer.number(double(fetchedAt.toMSecsSinceEpoch() - referenceDateMillis) / 1000.0);
    writer.key(u"base");
    writer.string(base);
    writer.key(u"rates");
    writer.beginObject();
    for (auto rate = rates.cbegin(); rate != rates.cend(); ++rate) {
        writer.key(rate.key());
        writer.number(rate.value());
    }
    writer.endObject();
    writer.key(u"isStale");
    writer.boolean(isStale);
    writer.endObject();
}

std::optional<QByteArray> CurrencyRateSnapshot::toJson() const
{
    JsonWriter writer;
    encode(writer);
    return std::move(writer).finish();
}

CurrencyRateSnapshot CurrencyRateSnapshot::fromJson(const QJsonValue &json)
{
    const QJsonObject object = requireJsonObject(json);

    const QJsonValue fetchedAt = requiredJsonMember(object, QStringLiteral("fetchedAt"));
    if (!fetchedAt.isDouble())
        throw mismatch(QStringLiteral("fetchedAt"), "Double");
    // Rounded to whole milliseconds, the resolution of the stored time: 1.0006 seconds becomes
    // 1000.6, then 1001 ms.
    const double millis = std::round(fetchedAt.toDouble() * 1000.0);
    // The negated test also rejects NaN and infinities; the bound keeps the value well within
    // qint64 range for the cast and the added reference offset below.
    if (!(std::abs(millis) < 9.0e15))
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            QStringLiteral("Date for key \"fetchedAt\" is out of range."));

    const QJsonValue base = requiredJsonMember(object, QStringLiteral("base"));
    if (!base.isString())
        throw mismatch(QStringLiteral("base"), "String");

    const QJsonValue rates = requiredJsonMember(object, QStringLiteral("rates"));
    if (!rates.isObject())
        throw mismatch(QStringLiteral("rates"), "Dictionary<String, Double>");
    QMap<QString, double> decodedRates;
    const QJsonObject rateObject = rates.toObject();
    // Each rate must be a number; the first non-number fails the whole decode, with the currency
    // code as the key in the message.
    for (auto rate = rateObject.constBegin(); rate != rateObject.constEnd(); ++rate) {
        if (!rate->isDouble())
            throw mismatch(rate.key(), "Double");
        decodedRates.insert(rate.key(), rate->toDouble());
    }

    const QJsonValue isStale = requiredJsonMember(object, QStringLiteral("isStale"));
    if (!isStale.isBool())
        throw mismatch(QStringLiteral("isStale"), "Bool");

    // Rebuilt in UTC from the rounded milliseconds plus the reference offset.
    return CurrencyRateSnapshot{QDateTime::fromMSecsSinceEpoch(qint64(millis) + referenceDateMillis, Qt::UTC),
                                base.toString(), decodedRates, isStale.toBool()};
}

} // namespace quorin
