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
// "/" escaped; of a key given twice in one object the last member stands.
// Every number keeps the text it was written with, so no value changes,
// however large or precise. Nothing for invalid JSON, empty text, or nesting
// deeper than `maximumJsonNesting`.
std::optional<QString> reformatJson(QStringView text, JsonWriter::Layout layout);

} // namespace quorin
