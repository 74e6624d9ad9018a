#pragma once

#include "ClientsLive/Sounds/SoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace quorin {

// A sound played with QSoundEffect: loaded once, when constructed. Silent
// while the machine has no audio output or when the sound could not be
// loaded; follows the default output when it changes between plays.
class SoundEffectPlayer final : public SoundPlayer {
public:
    explicit SoundEffectPlayer(const QUrl &source);

    void stop() override;
    void play() override;

    // Whether the sound has finished loading successfully.
    bool isLoaded() const;
    // Whether loading it failed (a sound that cannot be had plays nothing).
    bool hasFailed() const;

private:
    QSoundEffect m_effect;
};

} // namespace quorin
