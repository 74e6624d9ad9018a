/*
 * Checks the live sound client against recording players and the real effect player.
 * RecordingPlayer writes each stop and play it gets, tagged with its name, into one shared log, so
 * the order of calls across both effects can be compared as a single list. The second test loads
 * the bundled sound resources through SoundEffectPlayer and also drives a resource that does not
 * exist.
 */
#include "ClientsLive/SoundClientLive.h"
#include "ClientsLive/SoundEffectPlayer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

namespace quorin {
namespace {

class RecordingPlayer final : public SoundPlayer {
public:
    explicit RecordingPlayer(QStringList *log, QString name) : m_log(log), m_name(std::move(name)) {}
    void stop() override { m_log->append(m_name + QStringLiteral(".stop")); }
    void play() override { m_log->append(m_name + QStringLiteral(".play")); }

private:
    QStringList *m_log;
    QString m_name;
};

TEST(SoundClientLive, EveryPlayRestartsTheEffectsSoundFromItsBeginning)
{
    QStringList log;
    const SoundClient client = soundClient(std::make_shared<RecordingPlayer>(&log, QStringLiteral("paste")),
                                           std::make_shared<RecordingPlayer>(&log, QStringLiteral("copy")));
    // Each play reaches only that effect's player, as stop then play, so a repeated paste starts
    // again from the beginning.
    client.play(SoundEffect::paste);
    client.play(SoundEffect::paste);
    client.play(SoundEffect::copy);
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("paste.stop"), QStringLiteral("paste.play"), QStringLiteral("paste.stop"),
                           QStringLiteral("paste.play"), QStringLiteral("copy.stop"), QStringLiteral("copy.play")}));

    // A sound that is missing is silent.
    soundClient(nullptr, nullptr).play(SoundEffect::copy);
}

TEST(SoundClientLive, TheGeneratedSoundsLoadAndPlayWithOrWithoutAudioOutput)
{
    for (const char *name : {"qrc:/sounds/paste.wav", "qrc:/sounds/copy.wav"}) {
        SoundEffectPlayer player{QUrl(QString::fromLatin1(name))};
        // Loading runs in the background: qWaitFor spins the event loop for up to 5000 ms until
        // the player reports it is loaded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.isLoaded(); }, 5000)) << name;
        player.stop();
        player.play();
        player.play();
    }
    // A resource that does not exist never loads; stop and play are still called on it, and it
    // must stay unloaded.
    SoundEffectPlayer missing{QUrl(QStringLiteral("qrc:/sounds/missing.wav"))};
    missing.stop();
    missing.play();
    EXPECT_FALSE(missing.isLoaded());
}

} // namespace
} // namespace quorin
