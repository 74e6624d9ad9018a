#include "CaptureFeature/ClipboardKeeper.h"

#include "Core/ManualClock.h"
#include "Domain/IngestDecision.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "support/FakePasteboard.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakePasteboard;
using testing::textCapture;

constexpr Clock::Duration decisionWait = 3s;

class ClipboardKeeperTest : public ::testing::Test {
protected:
    ClipboardKeeperTest()
    {
        PasteboardClient client = FakePasteboard::client(m_board);
        // The formats of a payload: its plain text is enough to tell them.
        client.streamedFormats =
            [this](qint64, const std::function<void(const PasteboardClient::RepresentationSink &)> &payload) {
                PasteboardFormats formats;
                payload([&formats](const QString &uti, QByteArrayView bytes) {
                    if (uti == PasteboardTypeID::plainText)
                        formats.text = QString::fromUtf8(bytes);
                });
                if (m_whileRead)
                    m_whileRead();
                return formats;
            };
        m_keeper = std::make_unique<ClipboardKeeper>(ClipboardKeeper::Parameters{
            .pasteboard = client,
            .repository = m_repository,
            .isRecording = [this] { return m_recording; },
            .clock = m_clock,
            .decisionWait = decisionWait,
        });
    }

    // `text` stored as an item, as the ingest pipeline hands it on.
    std::optional<IngestedCapture> stored(const QString &text)
    {
        const ClassifiedContent content = decideIngest(textCapture(text), IgnoreRules{true, true, {}}).content();
        const ID<ClipboardItem> item = m_repository.upsertByHash(content, std::nullopt, m_clock->now());
        return IngestedCapture{item, content, std::nullopt, false};
    }

    // What became of the capture read at `changeCount`, as the keeper learns it.
    void decide(qint64 changeCount, std::optional<IngestedCapture> ingested)
    {
        const auto handedOn = m_keeper->follow(changeCount, QtFuture::makeReadyFuture(ingested));
        ASSERT_TRUE(handedOn.isFinished());
        EXPECT_EQ(handedOn.result(), ingested);
    }

    // The texts written to the clipboard so far, once the reads of items
    // under way are over and what follows them has run.
    QStringList writtenTexts()
    {
        m_keeper->waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QStringList texts;
        for (const PasteboardFormats &formats : m_board->formatWrites)
            texts.append(formats.text.value_or(QString()));
        return texts;
    }

    const std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    const std::shared_ptr<FakePasteboard> m_board = std::make_shared<FakePasteboard>();
    const ClipboardRepository m_repository = ClipboardRepository::live(AppDatabase::appDatabase(true));
    bool m_recording = true;
    // Runs on the keeper's thread while an item is read for the clipboard.
    std::function<void()> m_whileRead;
    std::unique_ptr<ClipboardKeeper> m_keeper;
};

TEST_F(ClipboardKeeperTest, TheStoredCopyOfAnOwnerThatWentAwayIsWrittenBack)
{
    // Its capture decided first, or only after the owner went.
    for (const bool decidedFirst : {true, false}) {
        SCOPED_TRACE(decidedFirst);
        const QString text = decidedFirst ? QStringLiteral("decided first") : QStringLiteral("decided later");
        const qint64 ownedAt = ++m_board->count;
        const qsizetype writes = writtenTexts().size();
        if (decidedFirst)
            decide(ownedAt, stored(text));
        m_board->ownerGoes();
        if (!decidedFirst)
            decide(ownedAt, stored(text));
        const QStringList written = writtenTexts();
        ASSERT_EQ(written.size(), writes + 1);
        EXPECT_EQ(written.last(), text);
    }
}

TEST_F(ClipboardKeeperTest, NothingIsWrittenForACopyThatWasNotStoredOrIsNoLongerTheClipboards)
{
    struct Case {
        const char *what;
        std::function<void()> happen;
    };
    const Case cases[] = {
        {"not stored",
         [this] {
             decide(++m_board->count, std::nullopt);
             m_board->ownerGoes();
         }},
        {"the owner of a later copy, not captured, went",
         [this] {
             decide(++m_board->count, stored(QStringLiteral("earlier")));
             ++m_board->count;
             m_board->ownerGoes();
         }},
        {"another copy before the keeper heard of it",
         [this] {
             const qint64 ownedAt = ++m_board->count;
             decide(ownedAt, stored(QStringLiteral("overtaken")));
             m_board->count += 2;
             m_board->ownerGoneSubscriber(ownedAt);
         }},
        {"another copy while its item was read",
         [this] {
             const qint64 ownedAt = ++m_board->count;
             decide(ownedAt, stored(QStringLiteral("overtaken while read")));
             m_whileRead = [this] { ++m_board->count; };
             m_board->ownerGoes();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.happen();
        EXPECT_EQ(writtenTexts(), QStringList());
        m_whileRead = nullptr;
    }
}

TEST_F(ClipboardKeeperTest, ARequestToKeepTheContentsIsAnsweredWhenTheirCaptureIsKnown)
{
    std::vector<bool> answers;
    const auto ask = [&](qint64 ownedAt) {
        m_board->saveSubscriber(ownedAt, [&answers](bool kept) { answers.push_back(kept); });
    };

    // Decided and stored: written, then yes.
    decide(++m_board->count, stored(QStringLiteral("kept at exit")));
    ask(m_board->count);
    EXPECT_EQ(writtenTexts(), QStringList{QStringLiteral("kept at exit")});
    EXPECT_EQ(answers, std::vector<bool>{true});

    // Asked before the capture is decided: answered once it is.
    ++m_board->count;
    ask(m_board->count);
    EXPECT_EQ(answers.size(), 1u);
    decide(m_board->count, stored(QStringLiteral("kept once captured")));
    EXPECT_EQ(writtenTexts().size(), 2);
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));

    // A copy that was not stored: no at once.
    decide(++m_board->count, std::nullopt);
    ask(m_board->count);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));

    // No capture in time: no.
    ask(++m_board->count);
    m_clock->advance(decisionWait - 1ms);
    EXPECT_EQ(answers.size(), 3u);
    m_clock->advance(1ms);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false}));

    // While recording is paused no capture comes: no at once.
    m_recording = false;
    ask(++m_board->count);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(writtenTexts().size(), 2);
}

} // namespace
} // namespace quorin
