#pragma once

namespace quorin {

// One loaded sound that can be started and stopped. GUI thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void stop() = 0;
    virtual void play() = 0;
};

} // namespace quorin
