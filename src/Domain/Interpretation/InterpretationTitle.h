#pragma once

#include <QString>

namespace quorin {

// The name of the kind of content an interpretation's source format stands
// for ("coords" is "Coordinates"), used as the title of an interpreted item.
// The format is compared whole and case-sensitively; an unknown one has each
// "-" replaced by a space and every word capitalised ("url-parser" gives
// "Url Parser", "Color" gives "Color"). Any thread.
QString interpretationTitle(const QString &sourceFormat);

} // namespace quorin
