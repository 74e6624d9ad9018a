#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace quorin {

class JsonWriter;

// One set of exchange rates against a base currency, as fetched at one moment.
//
// JSON form: one object with the members, in this order, "fetchedAt" (seconds
// since 2001-01-01 00:00:00 UTC, a number), "base" (string), "rates" (object of
// currency code to number) and "isStale" (boolean).
struct CurrencyRateSnapshot {
    QDateTime fetchedAt;
    QString base;
    QMap<QString, double> rates;
    // Set when the snapshot handed out is older than its freshness period.
    bool isStale = false;

    // The same instant, base, rates (a NaN rate equals nothing) and flag.
    friend bool operator==(const CurrencyRateSnapshot &a, const CurrencyRateSnapshot &b);

    // Writes the object into `writer`. A rate that is not finite has no JSON
    // form and makes the writer's document fail.
    void encode(JsonWriter &writer) const;
    // The compact JSON text; nothing when a rate is not finite.
    std::optional<QByteArray> toJson() const;
    // Every member is required with a value of its kind; other members are
    // ignored. Throws DecodingError (keyNotFound, typeMismatch, dataCorrupted).
    static CurrencyRateSnapshot fromJson(const QJsonValue &json);
};

size_t qHash(const CurrencyRateSnapshot &snapshot, size_t seed = 0) noexcept;

} // namespace quorin
