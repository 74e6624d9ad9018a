#pragma once

#include "Settings/OptionCases.h"

namespace quorin {

// When the card for a copy arriving from another device may be shown.
enum class RemoteCopyOverlayMode {
    always,     // whenever the card is switched on
    whenActive, // only while the user has produced input within the last minute
};

template<>
struct OptionCases<RemoteCopyOverlayMode> {
    static constexpr std::array rawValues{"always", "whenActive"};
};

QString title(RemoteCopyOverlayMode mode);

} // namespace quorin
