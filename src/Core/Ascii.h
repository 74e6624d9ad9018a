#pragma once

#include <QStringView>

namespace quorin {

// Whether every UTF-16 unit of `text` is ASCII: then each unit is one
// character and one scalar, which lets text code skip Unicode machinery.
inline bool isAscii(QStringView text) noexcept
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace quorin
