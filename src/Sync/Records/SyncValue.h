#pragma once

#include "Database/DatabaseValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace quorin {

// How a mirrored column's SQL value becomes a record value.
enum class SyncColumnKind {
    text,    // TEXT, `kind` included
    integer, // INTEGER, signed 64-bit
    real,    // REAL
    boolean, // INTEGER 0 or 1
    date,    // the history's date text
    uuid,    // lower-case UUID text
    blob,    // BLOB: travels as an asset and a digest, never as a value
};

// One value of a synchronised record: text, a signed 64-bit integer, a
// double, a truth value, a date (UTC, to the millisecond) or bytes (digests).
// A UUID travels as its lower-case text.
//
// Values compare as values: two dates are equal when they are the same
// instant, whatever text they were read from; values of different types are
// never equal.
class SyncValue {
public:
    enum class Type { text, integer, real, boolean, date, bytes };

    static SyncValue text(QString value) { return SyncValue(Storage(std::in_place_index<0>, std::move(value))); }
    static SyncValue integer(qint64 value) { return SyncValue(Storage(std::in_place_index<1>, value)); }
    static SyncValue real(double value) { return SyncValue(Storage(std::in_place_index<2>, value)); }
    static SyncValue boolean(bool value) { return SyncValue(Storage(std::in_place_index<3>, value)); }
    // An invalid date is kept as it is (and is equal only to another invalid date).
    static SyncValue date(const QDateTime &value);
    static SyncValue bytes(QByteArray value) { return SyncValue(Storage(std::in_place_index<5>, std::move(value))); }
    static SyncValue uuid(const QUuid &value);

    Type type() const noexcept { return Type(m_value.index()); }

    // The value when it has that type, else none.
    std::optional<QString> toText() const { return get<0>(); }
    std::optional<qint64> toInteger() const { return get<1>(); }
    std::optional<double> toReal() const { return get<2>(); }
    std::optional<bool> toBoolean() const { return get<3>(); }
    std::optional<QDateTime> toDate() const { return get<4>(); }
    std::optional<QByteArray> toBytes() const { return get<5>(); }

    // The record value of a column's stored SQL value; none for NULL. Dates
    // are read in either of the history's forms, UUIDs in either case. Throws
    // DecodingError when the stored value does not read as the column's kind.
    static std::optional<SyncValue> fromSql(const DatabaseValue &value, SyncColumnKind kind);
    // The SQL value of this value in a column of `kind`. Throws DecodingError
    // when it is not a value of that kind: another type, a UUID text that is
    // not lower case, or a date the history cannot store.
    DatabaseValue toSql(SyncColumnKind kind) const;

    friend bool operator==(const SyncValue &, const SyncValue &);

private:
    using Storage = std::variant<QString, qint64, double, bool, QDateTime, QByteArray>;
    explicit SyncValue(Storage value) : m_value(std::move(value)) {}

    template<std::size_t index>
    auto get() const -> std::optional<std::variant_alternative_t<index, Storage>>
    {
        if (const auto *value = std::get_if<index>(&m_value))
            return *value;
        return std::nullopt;
    }

    Storage m_value;
};

} // namespace quorin
