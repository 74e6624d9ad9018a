/*
 * Tests the live OCR client, which runs a helper program at a given path and exchanges messages
 * with it through the helper's input and output. As the scripted helpers here show, a request is a
 * line with the image's byte count followed by the bytes. A reply is a line with a status and a
 * byte count, followed by the text. One helper process serves every copy of a client and every
 * thread in turn, and is killed and reaped when the last copy goes. It is replaced after a failure
 * or a cancellation, and failures give no text and one warning in the image enrichment log.
 */
#include "ClientsLive/Images/OCRClientLive.h"

#include "ClientsLive/Images/FakeImageHelper.h"
#include "Core/Logging.h"
#include "Imaging/ImageEncoder.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ThreadState.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace quorin {
namespace {

using testing::contents;
using testing::FakeHelper;
using testing::gone;
using testing::LogCapture;
using testing::realHelper;
using testing::recordStart;
using testing::starts;

QByteArray renderedPng(const QString &text)
{
    // Renders the text at size 28 in a 700 x 100 image and encodes it as PNG for the real helper
    // to read.
    return ImageEncoder::png(testing::renderedText(text, QSize(700, 100), 28)).value();
}

TEST(OCRClientLive, OneHelperReadsImageAfterImageAndOutlivesTheThreadThatStartedIt)
{
    // recordStart appends the shell's PID to the pids file, and exec keeps that PID for the real
    // helper, so each line marks one helper process.
    const FakeHelper helper(recordStart + "\n" + realHelper);
    const OCRClient client = liveOCRClient(helper.path());
    // The copy shares the one helper with the client it was copied from.
    const OCRClient copy = client;
    const QString first = QStringLiteral("Quorin keeps every copy");
    const QString second = QStringLiteral("Search finds recognised text");
    const QString third = QStringLiteral("Pinboards hold what matters");
    // Copies on two threads take turns; both threads end before the third
    // image, and the helper (which goes with the thread that started it)
    // still serves it.
    std::optional<QString> fromFirst;
    std::optional<QString> fromSecond;
    std::thread firstWorker([&] { fromFirst = copy.recognizeText(renderedPng(first), CancellationToken()); });
    std::thread secondWorker([&] { fromSecond = client.recognizeText(renderedPng(second), CancellationToken()); });
    firstWorker.join();
    secondWorker.join();
    EXPECT_EQ(fromFirst, first);
    EXPECT_EQ(fromSecond, second);
    // This third call runs after both threads have ended, on the same helper.
    EXPECT_EQ(client.recognizeText(renderedPng(third), CancellationToken()), third);

    // No text, no warning.
    const LogCapture log(lcImageEnrichment());
    // Bytes that are no image, and an image without text, both give nothing and must not be logged
    // as failures.
    EXPECT_EQ(client.recognizeText(QByteArray("no image"), CancellationToken()), std::nullopt);
    EXPECT_EQ(client.recognizeText(ImageEncoder::png(testing::renderedText({}, QSize(200, 50), 20)).value(),
                                   CancellationToken()),
              std::nullopt);
    EXPECT_EQ(log.messages(), QStringList());
    // Five requests from two copies on three threads started the helper once, and it is still
    // running.
    ASSERT_EQ(starts(helper).size(), 1);
    EXPECT_FALSE(gone(starts(helper).first()));
}

TEST(OCRClientLive, TheLastCopyKillsAndReapsTheHelper)
{
    const FakeHelper helper(recordStart + "\n" + realHelper);
    std::optional<OCRClient> client = liveOCRClient(helper.path());
    EXPECT_EQ(client->recognizeText(QByteArray("no image"), CancellationToken()), std::nullopt);
    ASSERT_EQ(starts(helper).size(), 1);
    client.reset();
    // gone needs ESRCH, which kill does not give for an unreaped zombie, so this checks both the
    // kill and the reaping.
    EXPECT_TRUE(gone(starts(helper).first()));
}

TEST(OCRClientLive, TheWholeImageGoesInAndTheWholeTextComesBack)
{
    // Larger than a socket's buffers in both directions, twice through one
    // helper that echoes each request.
    const QByteArray input = QByteArray("line of text\n").repeated(400'000);
    // Echoes each request: it reads the length line, answers status 0 with that length, then
    // copies exactly that many bytes back.
    const FakeHelper echo(recordStart + "\n"
                          + R"(while read length; do printf '0 %s\n' "$length"; head -c "$length"; done)");
    const OCRClient client = liveOCRClient(echo.path());
    EXPECT_EQ(client.recognizeText(input, CancellationToken()), QString::fromUtf8(input));
    EXPECT_EQ(client.recognizeText(QByteArray("the next one"), CancellationToken()), QStringLiteral("the next one"));
    EXPECT_EQ(starts(echo).size(), 1);

    // A helper that answers without reading its input is not waited for, and
    // not asked again: it is out of step.
    const FakeHelper early(recordStart + "\n" + R"(printf '0 6\nearly\n'; exec sleep 300)");
    const OCRClient hasty = liveOCRClient(early.path());
    EXPECT_EQ(hasty.recognizeText(input, CancellationToken()), QStringLiteral("early\n"));
    ASSERT_EQ(starts(early).size(), 1);
    EXPECT_TRUE(gone(starts(early).first()));
}

TEST(OCRClientLive, AHelperThatFailsGivesNothingAndAWarningAndTheNextImageANewHelper)
{
    // Each helper fails on its first start, reading the request's header
    // first, and is the real one after.
    const struct {
        const char *name;
        QByteArray failure; // empty: no helper at all
        QString warning;
    } cases[] = {
        {"missing", {}, QStringLiteral("could not start: No such file or directory")},
        {"crash", R"(printf '0 10\nhalf'; kill -SEGV $$)", QStringLiteral("ended by signal 11")},
        {"failure", "exit 2", QStringLiteral("ended with status 2")},
        {"not UTF-8", R"(printf '0 6\n\377\376text')", QStringLiteral("wrote text that is not UTF-8")},
        {"no header", "exec yes 'more text'", QStringLiteral("wrote a malformed reply")},
        {"unknown status", R"(printf '2 0\n')", QStringLiteral("wrote a malformed reply")},
        {"bytes after the reply", R"(printf '0 2\nokand more')", QStringLiteral("wrote a malformed reply")},
        {"endless text", R"(printf '0 16777217\n'; exec yes 'more text')",
         QStringLiteral("wrote more than 16777216 bytes in its reply")},
    };
    const QString text = QStringLiteral("Quorin");
    // Endless text announces 16777217 bytes, one more than the 16777216-byte limit the warning
    // names.
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // On its first start the script leaves a marker, reads the length line, misbehaves and
        // then sleeps. Every later start runs the real helper. In the missing case the script is
        // deleted, so starting it fails.
        const FakeHelper helper(recordStart + "\nif [ ! -e \"$dir/failed\" ]; then : > \"$dir/failed\"; read length; "
                                + each.failure + "; exec sleep 300; fi\n" + realHelper);
        if (each.failure.isEmpty())
            QFile::remove(helper.path());
        const OCRClient client = liveOCRClient(helper.path());
        {
            const LogCapture log(lcImageEnrichment());
            EXPECT_EQ(client.recognizeText(renderedPng(text), CancellationToken()), std::nullopt);
            // Exactly one warning, beginning with the helper's path and ending with the cause.
            ASSERT_EQ(log.messages().size(), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Text recognition failed: ") + helper.path()));
            EXPECT_TRUE(log.messages().first().endsWith(each.warning)) << log.messages().first().toStdString();
        }
        if (each.failure.isEmpty())
            continue;
        // The next image starts a second helper, the real one, and the failed one has been killed
        // and reaped.
        EXPECT_EQ(client.recognizeText(renderedPng(text), CancellationToken()), text);
        const QList<pid_t> pids = starts(helper);
        ASSERT_EQ(pids.size(), 2);
        EXPECT_TRUE(gone(pids.first()));
    }
}

TEST(OCRClientLive, CancellingKillsTheHelperWhateverItIsDoingAndTheNextImageStartsANewOne)
{
    // The first helper stands for a recognition that takes long and never
    // looks at anything; the next one is the real helper.
    const FakeHelper helper(recordStart + "\n"
                            + R"(if [ ! -e "$dir/slept" ]; then : > "$dir/slept"; exec sleep 300; fi)" + "\n"
                            + realHelper);
    const OCRClient client = liveOCRClient(helper.path());
    const CancellationToken cancel;
    std::optional<QString> text = QStringLiteral("not returned");
    std::thread worker([&] { text = client.recognizeText(renderedPng(QStringLiteral("Quorin")), cancel); });
    // Waits until the first helper has left its marker and gone to sleep.
    while (!QFile::exists(helper.file("slept")))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel.cancel();
    worker.join();
    // Cancelling returns nothing and kills the helper.
    EXPECT_EQ(text, std::nullopt);
    ASSERT_EQ(starts(helper).size(), 1);
    EXPECT_TRUE(gone(starts(helper).first()));

    // A cancelled token starts nothing; the next image gets a new helper.
    EXPECT_EQ(client.recognizeText(renderedPng(QStringLiteral("Quorin")), cancel), std::nullopt);
    EXPECT_EQ(starts(helper).size(), 1);
    EXPECT_EQ(client.recognizeText(renderedPng(QStringLiteral("Quorin")), CancellationToken()),
              QStringLiteral("Quorin"));
    EXPECT_EQ(starts(helper).size(), 2);
}

TEST(OCRClientLive, ACallerWaitingForItsTurnStopsWhenCancelled)
{
    const FakeHelper helper(recordStart + "\nexec sleep 300");
    const OCRClient client = liveOCRClient(helper.path());
    const CancellationToken first;
    // The first call takes the helper, which never replies.
    std::thread worker([&] { client.recognizeText(renderedPng(QStringLiteral("Quorin")), first); });
    while (starts(helper).isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const CancellationToken second;
    const QByteArray image = renderedPng(QStringLiteral("Quorin"));
    std::atomic<pid_t> waiter = 0;
    std::thread waiting([&] {
        waiter = testing::currentThreadId();
        EXPECT_EQ(client.recognizeText(image, second), std::nullopt);
    });
    while (waiter == 0)
        std::this_thread::yield();
    // Its thread blocks once it waits for its turn: nothing else on its way
    // there sleeps.
    EXPECT_TRUE(testing::waitUntilThreadSleeps(waiter));
    second.cancel();
    // The second call returns once cancelled, while the first still holds the helper, and its
    // cancellation leaves that helper running.
    waiting.join(); // while the first still holds the helper
    EXPECT_FALSE(gone(starts(helper).first()));
    first.cancel();
    worker.join();
}

TEST(OCRClientLive, AHelperWithoutItsEngineIsNotStartedAgain)
{
    // As the helper says it, and as an older one would: by its exit status.
    for (const QByteArray &script : {QByteArray(R"(read length; printf '3 0\n'; exit 3)"), QByteArray("exit 3")}) {
        SCOPED_TRACE(script.toStdString());
        const FakeHelper helper(recordStart + "\n" + script);
        const OCRClient client = liveOCRClient(helper.path());
        const LogCapture log(lcImageEnrichment());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(client.recognizeText(renderedPng(QStringLiteral("Quorin")), CancellationToken()), std::nullopt);
        // Three calls start the helper once and log once; the later calls give nothing without
        // trying it again.
        EXPECT_EQ(starts(helper).size(), 1);
        EXPECT_EQ(log.messages().size(), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace quorin
