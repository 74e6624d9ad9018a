#pragma once

#include "Core/JsonWriter.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// The deepest nesting of arrays and objects that JSON text may have here;
// deeper text is refused before it is parsed.
inline constexpr int maximumJsonNesting = 512;

// `text` parsed as one JSON value (a bare string, number, true, false or null
// included) and written again in `layout`, objects' members sorted by key and
// "/" escaped. Nothing for invalid JSON, empty text, nesting deeper than
// `maximumJsonNesting`, or a number JSON cannot express.
std::optional<QString> reformatJson(QStringView text, JsonWriter::Layout layout);

} // namespace quorin
