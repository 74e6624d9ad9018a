#pragma once

#include <QStringView>

namespace quorin {

// User-perceived characters: extended grapheme clusters (Unicode text
// segmentation, UAX #29) over ICU's character properties. One linear pass
// with a table lookup per code point; no allocation per call. An unpaired
// surrogate counts as a control character.

// Number of user-perceived characters in `text`.
qsizetype graphemeCount(QStringView text);

// Length, in UTF-16 code units, of the first `count` user-perceived characters
// of `text` (the whole text when it has fewer).
qsizetype graphemePrefixLength(QStringView text, qsizetype count);

// The last character boundary of `text` at or before `position` (a UTF-16
// offset): `position` itself when no character spans it, else the start of the
// character that does. 0 for a negative position, the text's size beyond it.
qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype position);

// The end of the user-perceived character that starts at `position`, which
// must be a character boundary (0, or a value this function returned); the
// text's size at or past the end. Walking a text with it visits every
// character in one linear pass.
qsizetype nextGraphemeBoundary(QStringView text, qsizetype position);

} // namespace quorin
