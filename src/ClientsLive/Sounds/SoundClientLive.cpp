/*
 * Plays interface sounds through players made on demand by a factory, one per effect. The live
 * factory takes its constructor from the quorin-sounds module, loaded once on first use, and
 * yields null when that fails. The map shared by the play closure caches each effect's player,
 * null included, so copies of the client share players and a null result is not asked for again.
 */
#include "ClientsLive/Sounds/SoundClientLive.h"

#include "Core/LoadableModule.h"
#include "Core/Logging.h"

#include <QUrl>

#include <map>

namespace quorin {

namespace {

// The player module quorin-sounds (Qt Multimedia and the audio libraries
// under it), loaded with the first sound and kept. Nothing, said once, when it
// does not load: sounds are then silent.
using NewPlayer = SoundPlayer *(*)(const QUrl &source);

NewPlayer newPlayer()
{
    // A function-local static is initialised once, even across threads; its result, null included,
    // is kept for the program's life.
    static const NewPlayer loaded = [] {
        QString error;
        const auto function = reinterpret_cast<NewPlayer>(
            moduleFunction(QStringLiteral("quorin-sounds.so"), QStringLiteral(QUORIN_SOUNDS_MODULE_BUILD_PATH),
                           "quorinNewSoundPlayer", error));
        if (!function)
            qCWarning(lcPlatform).noquote() << "Sounds unavailable:" << error;
        return function;
    }();
    return loaded;
}

} // namespace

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
    return soundClient([](SoundEffect effect) -> std::shared_ptr<SoundPlayer> {
        const NewPlayer make = newPlayer();
        if (!make)
            return nullptr;
        // The shared_ptr takes ownership of the module's raw pointer and frees it with delete.
        // Every effect other than paste gets copy.wav.
        return std::shared_ptr<SoundPlayer>(make(effect == SoundEffect::paste
                                                     ? QUrl(QStringLiteral("qrc:/sounds/paste.wav"))
                                                     : QUrl(QStringLiteral("qrc:/sounds/copy.wav"))));
    });
}

} // namespace quorin
