/*
 * Wraps one QSoundEffect per sound; its load status answers isLoaded and hasFailed.
 */
#include "ClientsLive/Sounds/SoundEffectPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace quorin {

SoundEffectPlayer::SoundEffectPlayer(const QUrl &source)
{
    m_effect.setSource(source);
}

bool SoundEffectPlayer::isLoaded() const
{
    return m_effect.status() == QSoundEffect::Ready;
}

bool SoundEffectPlayer::hasFailed() const
{
    return m_effect.status() == QSoundEffect::Error;
}

void SoundEffectPlayer::stop()
{
    m_effect.stop();
}

void SoundEffectPlayer::play()
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || hasFailed())
        return;
    // Comparing first avoids reassigning the device when the default output is unchanged.
    if (m_effect.audioDevice() != output)
        m_effect.setAudioDevice(output);
    m_effect.play();
}

} // namespace quorin
