#pragma once

#include "Domain/Interpretation/InterpretationKind.h"

#include <type_traits>
#include <variant>

namespace quorin {

// What a candidate asks the card to draw: the cases of InterpretationKind but
// `plain`, with the same payloads. A candidate with nothing to draw has no
// display at all.
class RawInterpretationDisplay {
public:
    // The cases in their fixed order; the index is the case's number.
    using Payload = std::variant<InterpretationKind::Map, InterpretationKind::Color, InterpretationKind::Timestamp,
                                 InterpretationKind::KeyValue>;

    // From one case's payload: RawInterpretationDisplay(InterpretationKind::Color{...}).
    template<typename Case>
    requires std::is_constructible_v<Payload, Case &&> RawInterpretationDisplay(Case &&payload)
        : m_payload(std::forward<Case>(payload))
    {}

    static RawInterpretationDisplay map(double latitude, double longitude, std::optional<QString> label = std::nullopt)
    {
        return InterpretationKind::Map{latitude, longitude, std::move(label)};
    }
    static RawInterpretationDisplay color(quint8 red, quint8 green, quint8 blue, quint8 alpha)
    {
        return InterpretationKind::Color{red, green, blue, alpha};
    }
    static RawInterpretationDisplay timestamp(qint64 epochMillis, QString iso, QString relative)
    {
        return InterpretationKind::Timestamp{epochMillis, std::move(iso), std::move(relative)};
    }
    static RawInterpretationDisplay keyValue(QList<InterpretationValue> values)
    {
        return InterpretationKind::KeyValue{std::move(values)};
    }

    const Payload &payload() const { return m_payload; }
    // The payload of case T, or null when the display is another case.
    template<typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_payload);
    }

    // The kind of the same case with the same payload.
    InterpretationKind kind() const;

    // Same case and every payload field equal, as InterpretationKind compares.
    friend bool operator==(const RawInterpretationDisplay &a, const RawInterpretationDisplay &b);

private:
    Payload m_payload;
};

size_t qHash(const RawInterpretationDisplay &display, size_t seed = 0) noexcept;

} // namespace quorin
