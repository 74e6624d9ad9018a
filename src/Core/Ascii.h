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

// The value of an ASCII hexadecimal digit (0-9, a-f, A-F), or -1 for any
// other unit.
constexpr int asciiHexDigitValue(char16_t unit) noexcept
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

} // namespace quorin
