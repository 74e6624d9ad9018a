#include "ClientsLive/Sounds/SoundClientLive.h"
#include "ClientsLive/Sounds/SoundEffectPlayer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

// Whether Qt Multimedia's sound-loading thread ("QSampleCache::LoadingThread",
// which the kernel knows by its first 15 characters) runs.
bool loadingSounds()
{
    const QDir threads(QStringLiteral("/proc/self/task"));
    for (const QString &thread : threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(threads.filePath(thread + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QSampleCache::L"))
            return true;
    }
    return false;
}

TEST(SoundClientLive, EachPlayerIsMadeOnItsFirstSoundAndEveryPlayRestartsIt)
{
    QStringList log;
    const SoundClient client = soundClient([&log](SoundEffect effect) {
        const QString name = effect == SoundEffect::paste ? QStringLiteral("paste") : QStringLiteral("copy");
        log.append(QStringLiteral("make ") + name);
        return std::make_shared<RecordingPlayer>(&log, name);
    });
    EXPECT_TRUE(log.isEmpty()) << "no player before the first sound";
    client.play(SoundEffect::paste);
    client.play(SoundEffect::paste);
    client.play(SoundEffect::copy);
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("make paste"), QStringLiteral("paste.stop"), QStringLiteral("paste.play"),
                           QStringLiteral("paste.stop"), QStringLiteral("paste.play"), QStringLiteral("make copy"),
                           QStringLiteral("copy.stop"), QStringLiteral("copy.play")}));

    // A sound that is missing is silent, and not asked for again.
    int made = 0;
    const SoundClient silent = soundClient([&made](SoundEffect) {
        ++made;
        return std::shared_ptr<SoundPlayer>();
    });
    silent.play(SoundEffect::copy);
    silent.play(SoundEffect::copy);
    EXPECT_EQ(made, 1);
}

// The live client's players come from the module quorin-sounds (Qt
// Multimedia and the audio libraries under it), loaded with the first sound.
TEST(SoundClientLive, TheLiveClientLoadsItsPlayerModuleWithTheFirstSound)
{
    const auto loaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("quorin-sounds");
    };
    const SoundClient client = liveSoundClient();
    EXPECT_FALSE(loaded());
    client.play(SoundEffect::copy);
    EXPECT_TRUE(loaded());
    // The sound's load ends before the test does (one still running at the
    // end is taken for a leak). Qt Multimedia loads each sound once, on a
    // thread of its own that ends when no load is under way: a second player
    // of the same sound is told when that load is over.
    const SoundEffectPlayer sameSound{QUrl(QStringLiteral("qrc:/sounds/copy.wav"))};
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (sameSound.isLoaded() || sameSound.hasFailed()) && !loadingSounds(); }, 30'000));
}

TEST(SoundClientLive, TheGeneratedSoundsLoadAndPlayWithOrWithoutAudioOutput)
{
    for (const char *name : {"qrc:/sounds/paste.wav", "qrc:/sounds/copy.wav"}) {
        SoundEffectPlayer player{QUrl(QString::fromLatin1(name))};
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.isLoaded(); }, 5000)) << name;
        player.stop();
        player.play();
        player.play();
    }
    SoundEffectPlayer missing{QUrl(QStringLiteral("qrc:/sounds/missing.wav"))};
    // Its load runs on Qt's loading thread: the test waits for it to end
    // rather than leave it behind at exit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return missing.hasFailed(); }, 5000));
    missing.stop();
    missing.play();
    EXPECT_FALSE(missing.isLoaded());
}

} // namespace
} // namespace quorin
