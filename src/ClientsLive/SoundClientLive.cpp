/*
 * Builds a SoundClient whose play uses the paste player for SoundEffect::paste and the copy player
 * for any other effect. The live client builds SoundEffectPlayers on two embedded WAV resources.
 */
#include "ClientsLive/SoundClientLive.h"

#include "ClientsLive/SoundEffectPlayer.h"

namespace quorin {

SoundClient soundClient(std::shared_ptr<SoundPlayer> paste, std::shared_ptr<SoundPlayer> copy)
{
    return SoundClient{
        .play =
            [paste = std::move(paste), copy = std::move(copy)](SoundEffect effect) {
                SoundPlayer *player = effect == SoundEffect::paste ? paste.get() : copy.get();
                // A null player makes play a no-op; stopping first restarts a repeated effect
                // instead of overlapping it.
                if (!player)
                    return;
                player->stop();
                player->play();
            },
    };
}

SoundClient liveSoundClient()
{
    return soundClient(std::make_shared<SoundEffectPlayer>(QUrl(QStringLiteral("qrc:/sounds/paste.wav"))),
                       std::make_shared<SoundEffectPlayer>(QUrl(QStringLiteral("qrc:/sounds/copy.wav"))));
}

} // namespace quorin
