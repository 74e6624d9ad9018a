/*
 * Builds ImageConversionError's message from its kind and, for encodeFailed only, its output
 * format, then hands the message to ServiceError.
 */
#include "Clients/ImageConversionError.h"

namespace quorin {

namespace {

// Example: encodeFailed with a format gives "encodeFailed(" plus the format's raw value plus ")";
// with no format, the parentheses are empty. The final empty return is reached only for a value
// outside the three kinds.
QString describe(ImageConversionError::Kind kind, std::optional<ImageOutputFormat> format)
{
    switch (kind) {
    case ImageConversionError::Kind::noImageRepresentation:
        return QStringLiteral("noImageRepresentation");
    case ImageConversionError::Kind::decodeFailed:
        return QStringLiteral("decodeFailed");
    case ImageConversionError::Kind::encodeFailed:
        return QStringLiteral("encodeFailed(%1)").arg(format ? rawValue(*format) : QString());
    }
    return {};
}

} // namespace

// Private: the static makers in the header are the only callers, and only encodeFailed passes a
// format.
ImageConversionError::ImageConversionError(Kind kind, std::optional<ImageOutputFormat> format)
    : ServiceError(describe(kind, format))
    , m_kind(kind)
    , m_format(format)
{}

} // namespace quorin
