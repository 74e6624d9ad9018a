#include "Core/DecodingError.h"

namespace quorin {

// Keeps the kind; the description becomes what() as UTF-8.
DecodingError::DecodingError(Kind kind, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
{}

} // namespace quorin
