#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <csignal>

#include <gtest/gtest.h>

// What the real program leaves on the clipboard when the application that
// copied goes: a stored copy stays there, pasteable by others, whether its
// owner quits, is killed, closes its window or hands its contents over as it
// quits; a copy that was not stored goes with its owner.
namespace quorin {
namespace {

using namespace quorin::testing;

// What a paste of `target` from the clipboard gets now; nothing when the
// clipboard is empty or does not offer it.
std::optional<QByteArray> pasted(const QString &target = QStringLiteral("UTF8_STRING"))
{
    return runTool(
        QStringLiteral("xclip"),
        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target},
        10s);
}

QString itemsWithText(const QString &text)
{
    return QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(text);
}

// Copies with `arguments` until the copy of `text` is in the history (the
// first look after the start may come late on a busy machine).
std::unique_ptr<HelperProcess> copyUntilStored(Quorin &quorin, const QString &text, const QStringList &arguments)
{
    std::unique_ptr<HelperProcess> owner;
    EXPECT_TRUE(waitUntil(
        [&] {
            owner = copy(arguments);
            return waitUntil([&] { return quorin.query(itemsWithText(text)) == QStringLiteral("1"); }, 3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    return owner;
}

// Waits for one more occurrence of `line` in the log than `before`.
bool waitForAnotherLine(Quorin &quorin, const QString &line, qsizetype before)
{
    return waitUntil([&] { return quorin.log().count(line) > before; });
}

bool signal(HelperProcess &process, int number)
{
    return ::kill(pid_t(process.processId()), number) == 0;
}

TEST(ClipboardKeepingEndToEnd, AStoredCopyOutlivesItsOwnerHoweverItGoesAndIsStoredOnce)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    const QString kept = QStringLiteral("Clipboard kept after its owner went away");
    const QString selfWrite = QStringLiteral("Ignored capture (selfWrite)");

    struct Case {
        const char *how;
        QStringList options;
        int signal;
    };
    const Case cases[] = {
        {"quits", {}, SIGTERM},
        {"is killed", {}, SIGKILL},
        {"closes the window that owns the clipboard and runs on", {"--on-term", "destroy"}, SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const QString text = QStringLiteral("copied by an application that %1").arg(QLatin1String(c.how));
        const std::unique_ptr<HelperProcess> owner = copyUntilStored(
            quorin, text, QStringList{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text} + c.options);
        ASSERT_EQ(pasted(), text.toUtf8());
        const qsizetype keptBefore = quorin.log().count(kept);
        const qsizetype selfWritesBefore = quorin.log().count(selfWrite);

        ASSERT_TRUE(signal(*owner, c.signal));
        EXPECT_TRUE(waitUntil([&] { return pasted() == text.toUtf8(); })) << quorin.log().toStdString();
        EXPECT_TRUE(waitForAnotherLine(quorin, kept, keptBefore)) << quorin.log().toStdString();
        // Quorin's own write is looked at, and not stored again.
        EXPECT_TRUE(waitForAnotherLine(quorin, selfWrite, selfWritesBefore)) << quorin.log().toStdString();
        EXPECT_EQ(quorin.query(itemsWithText(text) + QStringLiteral(" AND copyCount = 1")), QStringLiteral("1"));
    }
}

TEST(ClipboardKeepingEndToEnd, AnOwnerThatHandsItsCopyOverAsItQuitsLeavesItsFormats)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    const QString text = QStringLiteral("Handed over at exit");
    const QByteArray html = "<p><b>Handed</b> over at exit</p>";
    const std::unique_ptr<HelperProcess> owner = copyUntilStored(
        quorin, text,
        {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text, QStringLiteral("--text"),
         QStringLiteral("text/html"), QString::fromUtf8(html), QStringLiteral("--on-term"), QStringLiteral("save")});

    ASSERT_TRUE(signal(*owner, SIGTERM));
    ASSERT_TRUE(waitUntil([&] { return !owner->isRunning(); })) << owner->lines().join(u'\n').toStdString();
    EXPECT_TRUE(owner->lines().contains(QStringLiteral("saved")))
        << owner->lines().join(u'\n').toStdString() << quorin.log().toStdString();
    EXPECT_EQ(pasted(), text.toUtf8());
    EXPECT_EQ(pasted(QStringLiteral("text/html")), html);
    EXPECT_TRUE(quorin.waitForLog(QStringLiteral("Ignored capture (selfWrite)"))) << quorin.log().toStdString();
    EXPECT_EQ(quorin.query(itemsWithText(text) + QStringLiteral(" AND copyCount = 1")), QStringLiteral("1"));
}

TEST(ClipboardKeepingEndToEnd, ACopyThatWasNotStoredGoesWithItsOwner)
{
    // Copies that name com.example.Ignored as their source are not recorded.
    Quorin quorin({}, "[General]\nquorinIgnoredBundleIDs=\"@ByteArray([\\\"com.example.Ignored\\\"])\"\n");
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    // A first copy shows that copies are recorded by now.
    const QString first = QStringLiteral("recorded before the others");
    const std::unique_ptr<HelperProcess> firstOwner =
        copyUntilStored(quorin, first, {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), first});
    const QString left = QStringLiteral("Clipboard left to go with its owner: its copy was not stored");

    struct Case {
        const char *what;
        QStringList arguments;
        QString ignored;
    };
    const Case cases[] = {
        {"a password manager's copy",
         {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("correct horse battery"),
          QStringLiteral("--text"), QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("secret")},
         QStringLiteral("Ignored capture (concealed)")},
        {"a copy from an ignored application",
         {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("from an ignored application"),
          QStringLiteral("--text"), QStringLiteral("org.nspasteboard.source"), QStringLiteral("com.example.Ignored")},
         QStringLiteral("Ignored capture (ignoredApp)")},
    };
    for (const Case &c : cases) {
        for (const bool handsOver : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(handsOver ? "handed over as its owner quits" : "its owner quits");
            const qsizetype ignoredBefore = quorin.log().count(c.ignored);
            const qsizetype leftBefore = quorin.log().count(left);
            QStringList arguments = c.arguments;
            if (handsOver)
                arguments << QStringLiteral("--on-term") << QStringLiteral("save");
            const std::unique_ptr<HelperProcess> owner = copy(arguments);
            ASSERT_TRUE(waitForAnotherLine(quorin, c.ignored, ignoredBefore)) << quorin.log().toStdString();

            ASSERT_TRUE(signal(*owner, SIGTERM));
            ASSERT_TRUE(waitUntil([&] { return !owner->isRunning(); }));
            const QStringList lines = owner->lines();
            if (handsOver) {
                EXPECT_TRUE(lines.contains(QStringLiteral("not saved"))) << lines.join(u'\n').toStdString();
            }
            // A password is read no further than the hint that marks it.
            if (c.ignored.endsWith(QStringLiteral("(concealed)"))) {
                EXPECT_FALSE(lines.contains(QStringLiteral("requested UTF8_STRING")))
                    << lines.join(u'\n').toStdString();
            }
            EXPECT_TRUE(waitForAnotherLine(quorin, left, leftBefore)) << quorin.log().toStdString();
            EXPECT_EQ(pasted(), std::nullopt);
        }
    }
    EXPECT_EQ(quorin.query(QStringLiteral("SELECT count(*) FROM clipboardItems")), QStringLiteral("1"));
}

} // namespace
} // namespace quorin
