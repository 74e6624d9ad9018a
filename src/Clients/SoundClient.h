#pragma once

#include "Clients/SoundEffect.h"

#include <functional>

namespace quorin {

struct SoundClient {
    // Plays the effect's sound. GUI thread.
    std::function<void(SoundEffect effect)> play;
};

struct SoundClientKey {
    using Value = SoundClient;
    static constexpr const char *name = "soundClient";
    static SoundClient testValue();
};

} // namespace quorin
