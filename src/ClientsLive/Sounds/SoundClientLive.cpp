#include "ClientsLive/Sounds/SoundClientLive.h"

#include "ClientsLive/Sounds/SoundEffectPlayer.h"

#include <map>

namespace quorin {

SoundClient soundClient(std::function<std::shared_ptr<SoundPlayer>(SoundEffect effect)> makePlayer)
{
    auto players = std::make_shared<std::map<SoundEffect, std::shared_ptr<SoundPlayer>>>();
    return SoundClient{
        .play =
            [players, makePlayer = std::move(makePlayer)](SoundEffect effect) {
                auto found = players->find(effect);
                if (found == players->end())
                    found = players->emplace(effect, makePlayer(effect)).first;
                SoundPlayer *player = found->second.get();
                if (!player)
                    return;
                player->stop();
                player->play();
            },
    };
}

SoundClient liveSoundClient()
{
    return soundClient([](SoundEffect effect) {
        return std::make_shared<SoundEffectPlayer>(effect == SoundEffect::paste
                                                       ? QUrl(QStringLiteral("qrc:/sounds/paste.wav"))
                                                       : QUrl(QStringLiteral("qrc:/sounds/copy.wav")));
    });
}

} // namespace quorin
