#pragma once

#include "Core/DecodingError.h"
#include "Core/UuidText.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorin {

// A typed identifier: a UUID tagged with the record type it names, so that an
// item identifier can never stand where a pinboard identifier is expected.
//
// Text forms: `description()` and JSON use upper case; the SQL form and the
// synchronisation identifier (`rawIdentifier()`) use lower case. Parsing
// accepts either case, and only the canonical 36-character form.
template<typename Record>
class ID {
public:
    // A fresh random (version 4) identifier.
    ID() : m_rawValue(QUuid::createUuid()) {}
    explicit ID(const QUuid &rawValue) : m_rawValue(rawValue) {}

    const QUuid &rawValue() const noexcept { return m_rawValue; }

    QString description() const { return uuidTextUpper(m_rawValue); }
    QString rawIdentifier() const { return uuidTextLower(m_rawValue); }

    static std::optional<ID> fromRawIdentifier(QStringView text)
    {
        if (const auto uuid = parseUuidText(text))
            return ID(*uuid);
        return std::nullopt;
    }

    QJsonValue toJson() const { return QJsonValue(description()); }

    // Throws DecodingError: typeMismatch for a non-string, dataCorrupted for a
    // string that is not a UUID.
    static ID fromJson(const QJsonValue &value)
    {
        if (!value.isString())
            throw DecodingError(DecodingError::Kind::typeMismatch,
                                QStringLiteral("Expected to decode String but found another type."));
        if (const auto id = fromRawIdentifier(value.toString()))
            return *id;
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    }

    friend bool operator==(const ID &, const ID &) = default;
    friend bool operator<(const ID &a, const ID &b) { return a.m_rawValue < b.m_rawValue; }
    friend size_t qHash(const ID &id, size_t seed = 0) noexcept { return qHash(id.m_rawValue, seed); }

private:
    QUuid m_rawValue;
};

} // namespace quorin

template<typename Record>
struct std::hash<quorin::ID<Record>> {
    size_t operator()(const quorin::ID<Record> &id) const noexcept { return qHash(id); }
};
