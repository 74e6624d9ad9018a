#pragma once

#include <QStringView>

#include <optional>

// Reading numbers inside interpretation texts, shared by the colour reader and
// the coordinate reader.
namespace quorin::interpretation {

// `text` without spaces of any width and tabs at either end; line breaks stay.
QStringView trimHorizontalSpace(QStringView text);

// The whole text as one number as strtod reads it in the C locale (sign,
// fraction, exponent, hexadecimal floats, "inf", "nan"), but without the
// leading white space strtod would skip; an overflowing magnitude is no number.
std::optional<double> readWholeNumber(QStringView text);

} // namespace quorin::interpretation
