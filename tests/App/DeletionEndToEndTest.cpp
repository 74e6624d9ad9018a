#include "Database/Connection.h"
#include "PanelScreen.h"
#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A large card deleted from its menu in the real program, on an X display of
// its own (1280 × 800, 40 pixels kept free at the bottom): what the user does
// meanwhile, and what the history holds afterwards.
namespace quorin {
namespace {

using namespace quorin::testing;

bool panelHidden()
{
    return waitUntil([] { return visibleWindows(panelTitle).isEmpty(); });
}

QString count(Quorin &quorin, const QString &where)
{
    return quorin.query(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE ") + where).value_or(QString());
}

const QString theList = QStringLiteral("kind = 'file'");

// A file manager's copy of `files` files, stored as one card.
bool storeList(Quorin &quorin, QTemporaryDir &folder, int files, std::unique_ptr<HelperProcess> &owner)
{
    QByteArray list;
    for (int i = 0; i < files; ++i)
        list += "file:///tmp/copied/file-" + QByteArray::number(i) + ".txt\r\n";
    QFile listFile(folder.filePath(QStringLiteral("list")));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
        return false;
    listFile.close();
    return waitUntil(
        [&] {
            owner = copy({QStringLiteral("--file"), QStringLiteral("text/uri-list"), listFile.fileName()});
            return waitUntil([&] { return count(quorin, theList) == QStringLiteral("1"); }, 20s);
        },
        enrichmentDeadline);
}

// Whether Quorin's GUI thread answers a request made to it (the clipboard
// manager's TIMESTAMP, which it serves there).
bool guiAnswers()
{
    std::atomic<bool> answered = false;
    const SelectionRead read = readSelection("TIMESTAMP", answered, "CLIPBOARD_MANAGER");
    return read.answered && !read.refused && !read.bytes.isEmpty();
}

// While another process holds the history's write lock, the deletion of a
// large card waits for it, and a copy made then waits behind the deletion:
// neither may keep the interface from answering. Once the lock is let go, the
// card is gone and the copy is in the history.
TEST(DeletionEndToEnd, ACopyMadeWhileALargeCardIsDeletedIsStoredAndThePanelAnswersMeanwhile)
{
    QTemporaryDir folder;
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(storeList(quorin, folder, 50000, owner)) << quorin.log().toStdString();
    ASSERT_TRUE(waitForWindowManager());

    // The list's card is the first, focused: its menu's last entry deletes.
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Menu")));
    ASSERT_TRUE(waitForMenus(1)) << "the Menu key opened no menu";
    ASSERT_TRUE(key(QStringLiteral("Up")));

    // Held for at most the history's wait for a lock (5 s) less the steps'.
    const std::unique_ptr<Connection> holder =
        Connection::open(quorin.databasePath(), Connection::Access::readWrite, {});
    holder->executeScript("BEGIN IMMEDIATE");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    owner = std::make_unique<HelperProcess>(
        clipboardOwnerProgram(),
        QStringList{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("copied meanwhile")});
    ASSERT_TRUE(owner->waitForLine(QStringLiteral("ready")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(panelHidden()) << "the panel answers its keys";
    EXPECT_TRUE(guiAnswers());
    EXPECT_EQ(count(quorin, theList), QStringLiteral("1")) << "the deletion still waits";
    EXPECT_EQ(count(quorin, QStringLiteral("textContent = 'copied meanwhile'")), QStringLiteral("0"));
    holder->executeScript("COMMIT");

    EXPECT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE ") + theList,
                                    QStringLiteral("0")))
        << quorin.log().toStdString();
    EXPECT_TRUE(quorin.waitForQuery(
        QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = 'copied meanwhile'"),
        QStringLiteral("1")))
        << quorin.log().toStdString();
    EXPECT_FALSE(quorin.log().contains(QStringLiteral("Deleting an item failed"))) << quorin.log().toStdString();
}

// A card deleted from its menu stays deleted however the program ends while
// the deletion runs: killed, or quit, which ends without waiting for it (the
// deletion of a long list takes a minute on a busy machine) and leaves the
// rest to the next start, where the card never shows.
TEST(DeletionEndToEnd, ACardDeletedStaysDeletedWhenTheProgramIsKilledOrQuitsMidDeletion)
{
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "quit");
        QTemporaryDir folder;
        QTemporaryDir data;
        std::unique_ptr<HelperProcess> owner;
        {
            Quorin quorin(data.path());
            ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)")))
                << quorin.log().toStdString();
            ASSERT_TRUE(waitUntil(
                [&] {
                    owner = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("kept")});
                    return waitUntil([&] { return count(quorin, QStringLiteral("textContent = 'kept'")) == "1"; }, 3s);
                },
                enrichmentDeadline));
            ASSERT_TRUE(storeList(quorin, folder, 300000, owner)) << quorin.log().toStdString();
            ASSERT_TRUE(waitForWindowManager());
            ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
            ASSERT_TRUE(key(QStringLiteral("Menu")));
            ASSERT_TRUE(waitForMenus(1)) << "the Menu key opened no menu";
            ASSERT_TRUE(key(QStringLiteral("Up")));
            ASSERT_TRUE(key(QStringLiteral("Return")));
            // Recorded: the deletion itself is under way.
            ASSERT_TRUE(waitUntil(
                [&] { return quorin.query(QStringLiteral("SELECT count(*) FROM pendingDeletions")) == "1"; }, 60s))
                << quorin.log().toStdString();
            if (killed) {
                quorin.kill();
            } else {
                quorin.terminate();
                ASSERT_TRUE(quorin.waitForExit());
                EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(quorin.exitCode(), 0);
            }
            EXPECT_EQ(count(quorin, theList), QStringLiteral("1")) << "the program ended before the deletion did";
        }

        Quorin again(data.path());
        ASSERT_TRUE(again.waitForLog(QStringLiteral("Capture started (paused=false)"))) << again.log().toStdString();
        ASSERT_TRUE(showPanel()) << again.log().toStdString();
        EXPECT_TRUE(again.waitForLog(QStringLiteral("reload mode=history items=1"))) << again.log().toStdString();
        EXPECT_FALSE(again.log().contains(QStringLiteral("reload mode=history items=2"))) << "the card never shows";
        EXPECT_TRUE(again.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE ") + theList,
                                       QStringLiteral("0")))
            << again.log().toStdString();
        EXPECT_EQ(again.query(QStringLiteral("SELECT count(*) FROM pendingDeletions")), QStringLiteral("0"));
        EXPECT_EQ(count(again, QStringLiteral("textContent = 'kept'")), QStringLiteral("1"));
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        EXPECT_TRUE(panelHidden());
    }
}

} // namespace
} // namespace quorin
