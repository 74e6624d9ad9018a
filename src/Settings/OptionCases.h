#pragma once

#include "Core/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace quorin {

// The closed sets of choices that preferences take are enumerations whose
// cases are declared in display order and persisted by their stored text (the
// case name). Each one specialises OptionCases with the stored texts, in
// declaration order:
//
//   template <> struct OptionCases<PlainTextModifier> {
//       static constexpr std::array rawValues{"shift", "option"};
//   };
//
// The stored texts are part of the preferences file: never change them.
template<typename E>
struct OptionCases;

template<typename E>
concept OptionEnumeration = requires
{
    OptionCases<E>::rawValues;
    requires std::is_enum_v<E>;
};

// Every case, in declaration order.
template<OptionEnumeration E>
constexpr auto allCases()
{
    constexpr std::size_t count = OptionCases<E>::rawValues.size();
    std::array<E, count> cases{};
    for (std::size_t i = 0; i < count; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

// The stored text of a case.
template<OptionEnumeration E>
QString rawValue(E value)
{
    return QString::fromLatin1(OptionCases<E>::rawValues.at(static_cast<std::size_t>(value)));
}

// The case whose stored text is exactly `text` (case-sensitive, no trimming),
// else nothing.
template<OptionEnumeration E>
std::optional<E> fromRawValue(QStringView text)
{
    const auto &rawValues = OptionCases<E>::rawValues;
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (text == QLatin1StringView(rawValues[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Serialised as the stored text alone.
template<OptionEnumeration E>
QJsonValue optionToJson(E value)
{
    return QJsonValue(rawValue(value));
}

// Throws DecodingError: typeMismatch for a non-string, dataCorrupted for a text
// that names no case.
template<OptionEnumeration E>
E optionFromJson(const QJsonValue &json)
{
    if (!json.isString())
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Expected to decode String but found another type."));
    if (const auto value = fromRawValue<E>(json.toString()))
        return *value;
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        QStringLiteral("Cannot initialize from invalid String value %1").arg(json.toString()));
}

} // namespace quorin
