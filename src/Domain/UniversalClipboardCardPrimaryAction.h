#pragma once

#include "Domain/ContentKind.h"

#include <QHashFunctions>

namespace quorin {

// What the card announcing a copy from another device does when clicked.
enum class UniversalClipboardCardPrimaryAction {
    none,
    openLink,
    quickLook,
};

inline size_t qHash(UniversalClipboardCardPrimaryAction action, size_t seed = 0) noexcept
{
    return ::qHash(int(action), seed);
}

// Quick Look for images, opening the link for links, nothing for other kinds.
UniversalClipboardCardPrimaryAction universalClipboardCardPrimaryAction(ContentKind kind);

// Whether a copy from another device is pasted at once instead of announced:
// only when it is remote, Ctrl is held, pasting such copies with Ctrl is
// enabled and direct paste is enabled.
bool shouldDirectPasteUniversalClipboard(bool isRemote, bool isCommandPressed, bool isCommandPasteEnabled,
                                         bool isDirectPasteEnabled);

} // namespace quorin
