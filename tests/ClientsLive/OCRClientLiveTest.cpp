/*
 * Runs the live text-recognition client against the real helper and against small shell scripts,
 * and checks the text it returns and the warnings it logs. Each FakeHelper writes a script into
 * its own temporary folder, and the tests pass that path to liveOCRClient. Scripts leave a pid or
 * a start count beside themselves, and contents() reads these back. A LogCapture on
 * lcImageEnrichment collects warnings, so it must be created before the calls whose warnings are
 * counted.
 */
#include "ClientsLive/OCRClientLive.h"

#include "Core/Logging.h"
#include "Imaging/ImageEncoder.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace quorin {
namespace {

using testing::LogCapture;

// Draws the text at size 28 into a 700 by 100 picture and encodes it as PNG; value() assumes the
// encoding succeeded.
QByteArray renderedPng(const QString &text)
{
    return ImageEncoder::png(testing::renderedText(text, QSize(700, 100), 28)).value();
}

// A stand-in for the helper: a shell script in a folder of its own.
class FakeHelper {
public:
    // Prepends a shell line to the body and gives the file owner-only permissions, execute
    // included, so the client can launch it by its path.
    explicit FakeHelper(const QByteArray &script)
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Every script is named quorin-ocr in its folder, and the failure cases match each warning
    // against this full path.
    QString path() const { return m_folder.filePath(QStringLiteral("quorin-ocr")); }
    // Gives a path beside the script; the scripts reach the same folder through dirname of $0 when
    // they write their pid or start log.
    QString file(const char *name) const { return m_folder.filePath(QLatin1String(name)); }

private:
    // Removed with everything in it when the FakeHelper is destroyed, so pid and start files never
    // carry over between helpers.
    QTemporaryDir m_folder;
};

// A file that does not exist yet reads as empty, which the pid polling loop converts to 0 and
// keeps waiting.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OCRClientLive, TheHelperReadsEachImageAndCopiesRunSideBySide)
{
    // The copy runs on a second thread at the same time as the original, so copies must work side
    // by side, and each must return its own image's text.
    const OCRClient client = liveOCRClient(QStringLiteral(QUORIN_OCR_HELPER));
    const OCRClient copy = client;
    const QString first = QStringLiteral("Quorin keeps every copy");
    const QString second = QStringLiteral("Search finds recognised text");
    std::optional<QString> fromThread;
    std::thread worker([&] { fromThread = copy.recognizeText(renderedPng(second), CancellationToken()); });
    const std::optional<QString> fromHere = client.recognizeText(renderedPng(first), CancellationToken());
    worker.join();
    EXPECT_EQ(fromHere, first);
    EXPECT_EQ(fromThread, second);

    // No text, no warning.
    const LogCapture log(lcImageEnrichment());
    // Bytes that are not a picture at all.
    EXPECT_EQ(client.recognizeText(QByteArray("no image"), CancellationToken()), std::nullopt);
    EXPECT_EQ(client.recognizeText(ImageEncoder::png(testing::renderedText({}, QSize(200, 50), 20)).value(),
                                   CancellationToken()),
              std::nullopt);
    EXPECT_EQ(log.messages(), QStringList());
}

TEST(OCRClientLive, TheWholeImageGoesInAndTheWholeTextComesBack)
{
    // Larger than a socket's buffers in both directions.
    const QByteArray input = QByteArray("line of text\n").repeated(400'000);
    // cat sends the input straight back, so the result equals the input only if every byte was
    // both written to the helper and read from it.
    const FakeHelper echo("exec cat");
    EXPECT_EQ(liveOCRClient(echo.path()).recognizeText(input, CancellationToken()), QString::fromUtf8(input));

    // A helper that answers without reading its input is not waited for.
    const FakeHelper early("echo early");
    // echo exits without reading anything, yet its output must still come back whole, with the
    // trailing newline.
    EXPECT_EQ(liveOCRClient(early.path()).recognizeText(input, CancellationToken()), QStringLiteral("early\n"));
}

TEST(OCRClientLive, AHelperThatFailsGivesNothingAndAWarning)
{
    const struct {
        const char *name;
        QByteArray script; // empty: no helper at all
        QString warning;
    } cases[] = {
        {"missing", {}, QStringLiteral("could not start: No such file or directory")},
        {"crash", "echo half; kill -SEGV $$", QStringLiteral("ended by signal 11")},
        {"failure", "echo text; exit 2", QStringLiteral("ended with status 2")},
        {"not UTF-8", R"(printf '\377\376text')", QStringLiteral("wrote text that is not UTF-8")},
        {"endless text", "exec yes 'more text'", QStringLiteral("wrote more than 16777216 bytes of text")},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        const FakeHelper helper(each.script);
        // An empty script still creates the file, so it is removed to leave a path that cannot be
        // started.
        if (each.script.isEmpty())
            QFile::remove(helper.path());
        const LogCapture log(lcImageEnrichment());
        EXPECT_EQ(
            liveOCRClient(helper.path()).recognizeText(renderedPng(QStringLiteral("Quorin")), CancellationToken()),
            std::nullopt);
        // Each failure must give exactly one warning, which begins with the fixed prefix and the
        // helper path and ends with the reason for that case.
        ASSERT_EQ(log.messages().size(), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Text recognition failed: ") + helper.path()));
        EXPECT_TRUE(log.messages().first().endsWith(each.warning)) << log.messages().first().toStdString();
    }
}

TEST(OCRClientLive, CancellingKillsTheHelperWhateverItIsDoingAndReapsIt)
{
    // Stands for a recognition that takes long and never looks at anything.
    const FakeHelper helper("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 300");
    const OCRClient client = liveOCRClient(helper.path());
    const CancellationToken cancel;
    std::optional<QString> text = QStringLiteral("not returned");
    std::thread worker([&] { text = client.recognizeText(renderedPng(QStringLiteral("Quorin")), cancel); });
    pid_t pid = 0;
    // Polls every 10 ms until the script has written its pid, so the helper is known to be running
    // before the token is cancelled.
    while (pid <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = contents(helper.file("pid")).trimmed().toInt();
    }
    // The helper is asleep for 300 seconds, so recognizeText returns in time only if cancelling
    // kills the helper.
    cancel.cancel();
    worker.join();
    EXPECT_EQ(text, std::nullopt);
    // Gone, and not left as a zombie.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    // A cancelled token starts nothing.
    QFile::remove(helper.file("pid"));
    // The same token is still cancelled, so this call must return without launching, and the
    // missing pid file shows that the script never ran.
    EXPECT_EQ(client.recognizeText(renderedPng(QStringLiteral("Quorin")), cancel), std::nullopt);
    EXPECT_FALSE(QFile::exists(helper.file("pid")));
}

TEST(OCRClientLive, AHelperWithoutItsEngineIsNotStartedAgain)
{
    // The script records each start and exits with status 3. Three calls leave a single recorded
    // start and a single warning, so after this failure the client does not launch the helper
    // again.
    const FakeHelper helper("echo started >> \"$(dirname \"$0\")/starts\"; exit 3");
    const OCRClient client = liveOCRClient(helper.path());
    const LogCapture log(lcImageEnrichment());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.recognizeText(renderedPng(QStringLiteral("Quorin")), CancellationToken()), std::nullopt);
    EXPECT_EQ(contents(helper.file("starts")), QByteArray("started\n"));
    EXPECT_EQ(log.messages().size(), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace quorin
