#pragma once

#include <QStringView>

namespace quorin {

// Whether `text` holds a run of more characters without white space than fit
// on a few lines (an encoded blob, a long address). Text views break such a
// run anywhere: looking for word boundaries in it takes time that grows with
// the square of its length.
inline bool hasLongWord(QStringView text)
{
    constexpr qsizetype longWord = 2000;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longWord)
            return true;
    }
    return false;
}

} // namespace quorin
