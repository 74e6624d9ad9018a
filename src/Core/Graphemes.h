#pragma once

#include <QStringView>

namespace quorin {

// Number of user-perceived characters (extended grapheme clusters) in `text`.
// ASCII text is counted without the boundary finder ("\r\n" is one character).
qsizetype graphemeCount(QStringView text);

// Length, in UTF-16 code units, of the first `count` user-perceived characters
// of `text` (the whole text when it has fewer).
qsizetype graphemePrefixLength(QStringView text, qsizetype count);

} // namespace quorin
