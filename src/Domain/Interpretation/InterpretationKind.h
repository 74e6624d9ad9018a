#pragma once

#include "Domain/Interpretation/InterpretationValue.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

namespace quorin {

// What an interpretation shows besides its value rows, with its data.
class InterpretationKind {
public:
    // A point in decimal degrees, latitude first, with an optional caption.
    struct Map {
        double latitude = 0;
        double longitude = 0;
        std::optional<QString> label;
    };
    // A colour; alpha is always present (255: opaque).
    struct Color {
        quint8 red = 0;
        quint8 green = 0;
        quint8 blue = 0;
        quint8 alpha = 255;
    };
    // An instant: milliseconds since the Unix epoch, ISO text, relative text.
    struct Timestamp {
        qint64 epochMillis = 0;
        QString iso;
        QString relative;
    };
    // A table of labelled facts.
    struct KeyValue {
        QList<InterpretationValue> values;
    };
    // Nothing beyond the value rows.
    struct Plain {};

    // The cases in their fixed order; the index is the case's number.
    using Payload = std::variant<Map, Color, Timestamp, KeyValue, Plain>;

    InterpretationKind() = default;
    // From one case's payload: InterpretationKind(InterpretationKind::Plain{}).
    template<typename Case>
    requires std::is_constructible_v<Payload, Case &&> InterpretationKind(Case &&payload)
        : m_payload(std::forward<Case>(payload))
    {}

    static InterpretationKind map(double latitude, double longitude, std::optional<QString> label = std::nullopt)
    {
        return Map{latitude, longitude, std::move(label)};
    }
    static InterpretationKind color(quint8 red, quint8 green, quint8 blue, quint8 alpha)
    {
        return Color{red, green, blue, alpha};
    }
    static InterpretationKind timestamp(qint64 epochMillis, QString iso, QString relative)
    {
        return Timestamp{epochMillis, std::move(iso), std::move(relative)};
    }
    static InterpretationKind keyValue(QList<InterpretationValue> values) { return KeyValue{std::move(values)}; }
    static InterpretationKind plain() { return Plain{}; }

    const Payload &payload() const { return m_payload; }
    // The payload of case T, or null when the kind is another case.
    template<typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_payload);
    }

    // Same case and every payload field equal (floats numerically, texts by
    // canonical equivalence; an absent label differs from an empty one).
    friend bool operator==(const InterpretationKind &a, const InterpretationKind &b);

private:
    Payload m_payload = Plain{};
};

size_t qHash(const InterpretationKind &kind, size_t seed = 0) noexcept;

// Each case's payload compares and hashes field by field, as the kind does.
bool operator==(const InterpretationKind::Map &a, const InterpretationKind::Map &b);
bool operator==(const InterpretationKind::Color &a, const InterpretationKind::Color &b);
bool operator==(const InterpretationKind::Timestamp &a, const InterpretationKind::Timestamp &b);
bool operator==(const InterpretationKind::KeyValue &a, const InterpretationKind::KeyValue &b);
bool operator==(const InterpretationKind::Plain &a, const InterpretationKind::Plain &b);
size_t qHash(const InterpretationKind::Map &map, size_t seed = 0) noexcept;
size_t qHash(const InterpretationKind::Color &color, size_t seed = 0) noexcept;
size_t qHash(const InterpretationKind::Timestamp &timestamp, size_t seed = 0) noexcept;
size_t qHash(const InterpretationKind::KeyValue &keyValue, size_t seed = 0) noexcept;
size_t qHash(const InterpretationKind::Plain &plain, size_t seed = 0) noexcept;

} // namespace quorin
