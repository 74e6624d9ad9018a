// quorin-sounds: the sound player, with Qt Multimedia and the audio libraries
// under it, in a module that liveSoundClient opens with the first sound.

#include "ClientsLive/Sounds/SoundEffectPlayer.h"

extern "C" Q_DECL_EXPORT quorin::SoundPlayer *quorinNewSoundPlayer(const QUrl &source)
{
    return new quorin::SoundEffectPlayer(source); // owned by the caller
}
