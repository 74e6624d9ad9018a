#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QElapsedTimer>

#include <csignal>

#include <gtest/gtest.h>

// The real program reading copies from owners that misbehave: one that loses
// the clipboard in the middle of a read, one that drips its data, ones whose
// text is not quite UTF-8 or too large.
namespace quorin {
namespace {

using namespace quorin::testing;

// Copies until a copy is recorded: what the clipboard holds when recording
// begins is never captured, and the first look may come late.
void recordAFirstCopy(Quorin &quorin)
{
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--text", "UTF8_STRING", "first copy"});
            return waitUntil(
                [&] {
                    return quorin.query("SELECT count(*) FROM clipboardItems WHERE textContent = 'first copy'") == "1";
                },
                3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
}

TEST(CaptureReadEndToEnd, AnotherOwnerTakingTheClipboardDuringAReadGetsNothingMixedIntoTheHistory)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    recordAFirstCopy(quorin);

    // A slow owner answers its source marker late (at once when it loses the
    // clipboard); a password manager copies a secret in between. Tried until
    // the read did go on with the password manager's text, as it does unless
    // the slow owner's answer came first.
    std::unique_ptr<HelperProcess> slow;
    std::unique_ptr<HelperProcess> passwords;
    qsizetype concealedBefore = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            passwords = std::make_unique<HelperProcess>(
                clipboardOwnerProgram(),
                QStringList{QStringLiteral("--take-on-signal"), QStringLiteral("--text"), QStringLiteral("UTF8_STRING"),
                            QStringLiteral("the secret"), QStringLiteral("--text"),
                            QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("secret")});
            if (!passwords->waitForLine(QStringLiteral("armed")))
                return false;
            slow = copy({"--text", "UTF8_STRING", "the slow owner's text", "--text", "org.nspasteboard.source",
                         "com.example.Slow", "--delay", "org.nspasteboard.source", "1500"});
            if (!slow->waitForLine(QStringLiteral("requested org.nspasteboard.source"), 5s))
                return false;
            concealedBefore = quorin.log().count(QStringLiteral("Ignored capture (concealed)"));
            ::kill(pid_t(passwords->processId()), SIGUSR1);
            return passwords->waitForLine(QStringLiteral("requested "), 5s) == QStringLiteral("UTF8_STRING");
        },
        enrichmentDeadline))
        << quorin.log().toStdString();

    // The password manager's copy is then read on its own, and ignored.
    EXPECT_TRUE(waitUntil([&] {
        return quorin.log().count(QStringLiteral("Ignored capture (concealed)")) > concealedBefore;
    })) << quorin.log().toStdString();
    EXPECT_EQ(quorin.query("SELECT count(*) FROM clipboardItems WHERE textContent LIKE '%secret%'"),
              QStringLiteral("0"))
        << quorin.query("SELECT group_concat(textContent, ' | ') FROM clipboardItems").value_or("?").toStdString();
}

TEST(CaptureReadEndToEnd, TextWithABadByteOrANulIsStoredAndACopyOverTheCapIsLoggedAsSuch)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    recordAFirstCopy(quorin);

    QTemporaryDir files;
    const auto file = [&](const char *name, const QByteArray &bytes) {
        QFile out(files.filePath(QLatin1String(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const auto stored = [&](const QString &condition) {
        return quorin.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE ") + condition,
                                   QStringLiteral("1"));
    };
    const auto allText = [&] {
        return quorin.query(QStringLiteral("SELECT group_concat(hex(textContent), ' ') FROM clipboardItems"))
                   .value_or(QStringLiteral("?"))
                   .toStdString()
               + "\n" + quorin.log().toStdString();
    };

    // UTF8_STRING in Latin-1 by mistake, with valid text beside it.
    auto owner = copy({"--file", "UTF8_STRING", file("latin1", "caf\xe9 cr\xe8me"), "--text", "text/plain",
                       QStringLiteral("café crème")});
    EXPECT_TRUE(stored(QStringLiteral("textContent = 'café crème'"))) << allText();

    // Nothing valid: the bad byte is replaced, the rest kept.
    owner = copy({"--file", "UTF8_STRING", file("bad", "one bad \xff byte")});
    EXPECT_TRUE(stored(QStringLiteral("textContent = 'one bad ' || char(65533) || ' byte'"))) << allText();

    // A NUL inside: the text after it stays.
    owner = copy({"--file", "UTF8_STRING", file("nul", QByteArray("before\0after", 12))});
    EXPECT_TRUE(stored(QStringLiteral("hex(textContent) = hex('beforeafter')"))) << allText();

    // Announced over the cap: the log names the cap, and the copy reaches
    // the capture road as too large (which tells it on screen), not as empty.
    const qsizetype emptyBefore = quorin.log().count(QStringLiteral("Ignored capture (empty)"));
    owner = copy({"--incr", "--announce", "60000000", "--text", "UTF8_STRING", "too large"});
    EXPECT_TRUE(quorin.waitForLog(QStringLiteral("Copy not read: UTF8_STRING over the 50 MiB cap")))
        << quorin.log().toStdString();
    EXPECT_TRUE(quorin.waitForLog(QStringLiteral("Ignored capture (tooLarge)"))) << quorin.log().toStdString();
    owner = copy({"--text", "UTF8_STRING", "after the large one"});
    EXPECT_TRUE(stored(QStringLiteral("textContent = 'after the large one'"))) << allText();
    EXPECT_EQ(quorin.log().count(QStringLiteral("Ignored capture (empty)")), emptyBefore) << quorin.log().toStdString();
    EXPECT_EQ(quorin.log().count(QStringLiteral("Ignored capture (tooLarge)")), 1) << quorin.log().toStdString();
    EXPECT_EQ(quorin.query(QStringLiteral("SELECT count(*) FROM clipboardItems")), QStringLiteral("5")) << allText();
}

TEST(CaptureReadEndToEnd, QuittingDuringADripFedReadEndsAtOnce)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    // A byte every 1.5 s: never a stall, and the whole text would take minutes.
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--drip", "1500", "--chunk", "1", "--text", "UTF8_STRING", QString(100, u'x')});
            return owner->waitForLine(QStringLiteral("dripping"), 3s).has_value();
        },
        enrichmentDeadline))
        << quorin.log().toStdString();

    QElapsedTimer timer;
    timer.start();
    quorin.terminate();
    ASSERT_TRUE(quorin.waitForExit());
    EXPECT_LT(timer.elapsed(), 2000) << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit) << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
}

} // namespace
} // namespace quorin
