/*
 * End-to-end tests against a running X server; each starts the clipboard owner helper and talks to
 * it through a fresh X11Connection. X11SelectionReader is checked for target lists, whole and INCR
 * transfers, size limits, stalls, deadlines and floods of targets. X11ClipboardWatcher is checked
 * for its change count and the ownerGone signal, and X11ClipboardManager for answering an owner's
 * request to keep its contents. X11Windows and AppIdResolver are checked for naming the owner's
 * application. The tests wait for the helper's "ready" line before reading.
 */
#include "Platform/X11/AppIdResolver.h"
#include "Platform/X11/X11ClipboardManager.h"
#include "Platform/X11/X11ClipboardWatcher.h"
#include "Platform/X11/X11SelectionReader.h"
#include "Platform/X11/X11Windows.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>

namespace quorin {
namespace {

using namespace quorin::testing;

// Fills the file from a generator seeded with 42, so every run writes the same bytes, and returns
// the path for the helper's --file option.
QString writeRandomFile(QTemporaryDir &dir, const QString &name, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Target names come back as byte arrays; this checks whether one of them is in the list.
bool contains(const std::vector<QByteArray> &names, const QByteArray &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(X11SelectionReader, ReadsTargetsAndBytesDirectlyAndByIncr)
{
    QTemporaryDir dir;
    const QString png = writeRandomFile(dir, QStringLiteral("image.png"), 300 * 1024);
    // Each case runs twice: once with the whole value in one property, and once by INCR in 64 KiB
    // chunks, which splits the 300 KiB image into five chunks.
    for (const bool incr : {false, true}) {
        SCOPED_TRACE(incr ? "INCR" : "whole");
        QStringList arguments{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("héllo"),
                              QStringLiteral("--text"), QStringLiteral("text/html"),   QStringLiteral("<b>héllo</b>"),
                              QStringLiteral("--file"), QStringLiteral("image/png"),   png};
        if (incr)
            arguments << QStringLiteral("--incr") << QStringLiteral("--chunk") << QStringLiteral("65536");
        HelperProcess owner(clipboardOwnerProgram(), arguments);
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready"))) << owner.errorOutput().toStdString();

        auto connection = X11Connection::open();
        ASSERT_TRUE(connection);
        X11SelectionReader reader(*connection);
        EXPECT_NE(reader.owner(), xcb_window_t(XCB_WINDOW_NONE));
        const auto targets = reader.targets();
        ASSERT_TRUE(targets.has_value());
        for (const char *name : {"TARGETS", "UTF8_STRING", "text/html", "image/png"})
            EXPECT_TRUE(contains(*targets, name)) << name;

        const auto text = reader.read("UTF8_STRING");
        EXPECT_EQ(text.status, X11SelectionReader::Status::ok);
        EXPECT_EQ(text.data, QStringLiteral("héllo").toUtf8());
        const auto image = reader.read("image/png");
        EXPECT_EQ(image.status, X11SelectionReader::Status::ok);
        EXPECT_EQ(image.data, fileBytes(png));
        // Sized from the length the owner told, not grown chunk by chunk.
        EXPECT_LT(image.data.capacity(), image.data.size() + 4096);
        // text/rtf is not offered, and the reader reports that as refused.
        EXPECT_EQ(reader.read("text/rtf").status, X11SelectionReader::Status::refused);
    }
}

// An INCR transfer gets room for a first part, then for the size its owner
// told once the owner has sent that much: an owner that announces far more
// than it sends leaves little held, a large transfer is not grown by copies.
TEST(X11SelectionReader, RoomForAnIncrTransferFollowsWhatTheOwnerSends)
{
    QTemporaryDir dir;
    const QString large = writeRandomFile(dir, QStringLiteral("large"), 6 * 1024 * 1024);
    struct Case {
        const char *name;
        QStringList arguments;
        qsizetype size;
        qsizetype mostRoom;
    };
    // The first case announces 40 MiB but sends 5 bytes, and the reader may hold at most 4 MiB for
    // it. The second sends 6 MiB in 24 chunks of 256 KiB and may end with no more than 4096 bytes
    // of spare room.
    const Case cases[] = {
        {"announces 40 MiB, sends 5 bytes",
         {QStringLiteral("--text"), QStringLiteral("image/png"), QStringLiteral("small"), QStringLiteral("--announce"),
          QString::number(40 * 1024 * 1024)},
         5,
         4 * 1024 * 1024},
        {"sends the 6 MiB it announced",
         {QStringLiteral("--file"), QStringLiteral("image/png"), large},
         6 * 1024 * 1024,
         6 * 1024 * 1024 + 4096},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        HelperProcess owner(
            clipboardOwnerProgram(),
            test.arguments
                + QStringList{QStringLiteral("--incr"), QStringLiteral("--chunk"), QStringLiteral("262144")});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready"))) << owner.errorOutput().toStdString();
        auto connection = X11Connection::open();
        ASSERT_TRUE(connection);
        X11SelectionReader reader(*connection);
        const auto read = reader.read("image/png");
        EXPECT_EQ(read.status, X11SelectionReader::Status::ok);
        EXPECT_EQ(read.data.size(), test.size);
        EXPECT_LE(read.data.capacity(), test.mostRoom);
    }
}

TEST(X11SelectionReader, SkipsTargetsAboveTheSizeLimit)
{
    QTemporaryDir dir;
    const QString big = writeRandomFile(dir, QStringLiteral("big"), 5000);
    for (const bool incr : {false, true}) {
        SCOPED_TRACE(incr ? "INCR" : "whole");
        QStringList arguments{QStringLiteral("--file"), QStringLiteral("image/png"),   big,
                              QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("small")};
        if (incr)
            arguments << QStringLiteral("--incr") << QStringLiteral("--chunk") << QStringLiteral("1000");
        HelperProcess owner(clipboardOwnerProgram(), arguments);
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        auto connection = X11Connection::open();
        // The options give a 10 s timeout and a 4096-byte limit. The 5000-byte image is over the
        // limit, and by INCR it arrives as five 1000-byte chunks.
        X11SelectionReader reader(*connection, "CLIPBOARD", {std::chrono::seconds(10), 4096});
        EXPECT_EQ(reader.read("image/png").status, X11SelectionReader::Status::tooLarge);
        const auto text = reader.read("UTF8_STRING");
        EXPECT_EQ(text.status, X11SelectionReader::Status::ok) << "a skipped target does not spoil the next";
        EXPECT_EQ(text.data, QByteArray("small"));
    }
}

TEST(X11SelectionReader, StalledOrVanishedOwnerEndsTheRead)
{
    // --stall stops answering, and --die-mid-incr quits part way through 10000 bytes sent 1000 at
    // a time. Both must end as stalled.
    for (const char *mode : {"--stall", "--die-mid-incr"}) {
        SCOPED_TRACE(mode);
        HelperProcess owner(clipboardOwnerProgram(),
                            {QString::fromLatin1(mode), QStringLiteral("--text"), QStringLiteral("UTF8_STRING"),
                             QString(10000, u'x'), QStringLiteral("--chunk"), QStringLiteral("1000")});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        auto connection = X11Connection::open();
        // The owner answers TARGETS: read with a generous timeout, however busy the machine.
        ASSERT_TRUE(X11SelectionReader(*connection, "CLIPBOARD", {std::chrono::seconds(30), 1 << 20}).targets());
        // A 300 ms stall timeout keeps the test short. Once stalled, the reader is over, and even
        // a later TARGETS read reports stalled.
        X11SelectionReader reader(*connection, "CLIPBOARD", {std::chrono::milliseconds(300), 1 << 20});
        EXPECT_EQ(reader.read("UTF8_STRING").status, X11SelectionReader::Status::stalled);
        EXPECT_TRUE(reader.isOver());
        EXPECT_EQ(reader.read("TARGETS").status, X11SelectionReader::Status::stalled);
    }
}

TEST(X11SelectionReader, AFloodOfTargetsIsCutToTheFirstOnesAndLeavesNoMemoryBehind)
{
    for (const bool incr : {false, true}) {
        SCOPED_TRACE(incr ? "list by INCR" : "whole list");
        QStringList arguments{QStringLiteral("--many"), QStringLiteral("100000"), QStringLiteral("--text"),
                              QStringLiteral("UTF8_STRING"), QStringLiteral("flooded")};
        if (incr)
            arguments << QStringLiteral("--incr") << QStringLiteral("--chunk") << QStringLiteral("65536");
        HelperProcess owner(clipboardOwnerProgram(), arguments);
        // Setting up 100000 targets can be slow, so the wait for ready is two minutes.
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready"), 120s));
        // Memory is measured before the block and after it, once the reader and its connection are
        // gone; the growth must stay under 20 MiB.
        const qint64 before = residentBytes();
        {
            auto connection = X11Connection::open();
            X11SelectionReader reader(*connection);
            const auto targets = reader.targets();
            ASSERT_TRUE(targets.has_value());
            // TARGETS, TIMESTAMP, MULTIPLE, UTF8_STRING, then the fake ones.
            EXPECT_EQ(targets->size(), 4096u);
            EXPECT_TRUE(contains(*targets, "UTF8_STRING"));
            // Four named targets plus fake ones numbered 0 to 4091 make 4096, so target-4091 is
            // the last one kept and target-4092 the first one cut.
            EXPECT_TRUE(contains(*targets, "x-quorin-test/target-4091"));
            EXPECT_FALSE(contains(*targets, "x-quorin-test/target-4092"));
            EXPECT_EQ(reader.read("UTF8_STRING").data, QByteArray("flooded"));
        }
        EXPECT_LT(residentBytes() - before, 20 * 1024 * 1024);
    }
}

TEST(X11SelectionReader, ADripFedReadEndsAtTheDeadline)
{
    HelperProcess owner(clipboardOwnerProgram(),
                        {QStringLiteral("--drip"), QStringLiteral("200"), QStringLiteral("--chunk"),
                         QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("UTF8_STRING"),
                         QString(100, u'x')});
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
    auto connection = X11Connection::open();
    // A byte every 0.2 s never stalls; the whole text would take 20 s.
    X11SelectionReader reader(*connection, "CLIPBOARD", {std::chrono::seconds(30), 1 << 20, std::chrono::seconds(2)});
    // The third option is a 2 s overall deadline, far below the 30 s stall timeout, so only the
    // deadline can end this read.
    EXPECT_EQ(reader.read("UTF8_STRING").status, X11SelectionReader::Status::timedOut);
    // The helper prints dripping once it is sending drip by drip, which shows the transfer was
    // under way when it was ended.
    EXPECT_TRUE(owner.waitForLine(QStringLiteral("dripping")));
    EXPECT_TRUE(reader.isOver());
    EXPECT_EQ(reader.read("TARGETS").status, X11SelectionReader::Status::timedOut);
}

TEST(X11ClipboardWatcher, CountsOwnerChanges)
{
    auto watcher = X11ClipboardWatcher::create();
    ASSERT_TRUE(watcher);
    // This is the count before any helper runs. The helper taking the clipboard must raise it, and
    // a second call with nothing changed must return the same value.
    const qint64 start = watcher->changeCount();
    auto first = std::make_unique<HelperProcess>(
        clipboardOwnerProgram(),
        QStringList{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("a")});
    ASSERT_TRUE(first->waitForLine(QStringLiteral("ready")));
    const qint64 owned = watcher->changeCount();
    EXPECT_GT(owned, start);
    EXPECT_EQ(watcher->changeCount(), owned) << "no change, no new count";
    auto connection = X11Connection::open();
    ASSERT_TRUE(connection);
    EXPECT_EQ(watcher->owner(), X11SelectionReader(*connection).owner());
    first.reset(); // killed: its selection goes away
    // waitUntil polls, so the loss is seen some time after the kill; the owner then reads
    // XCB_WINDOW_NONE.
    EXPECT_TRUE(waitUntil([&] { return watcher->changeCount() > owned; }));
    EXPECT_EQ(watcher->owner(), xcb_window_t(XCB_WINDOW_NONE));
}

TEST(X11ClipboardWatcher, TellsAnOwnerThatWentAwayFromOneThatGaveUpOrWasReplaced)
{
    auto watcher = X11ClipboardWatcher::create();
    ASSERT_TRUE(watcher);
    std::vector<qint64> gone;
    // ownerGone carries the change count at which the departed owner had taken the clipboard.
    QObject::connect(watcher.get(), &X11ClipboardWatcher::ownerGone,
                     [&](qint64 ownedAtCount) { gone.push_back(ownedAtCount); });
    struct Case {
        const char *what;
        QStringList options;
        int signal;
        bool wentAway;
    };
    // Quitting, being killed or destroying the window count as going away. Giving the clipboard up
    // by choice does not, though it too leaves no owner.
    const Case cases[] = {
        {"quits", {}, SIGTERM, true},
        {"is killed", {}, SIGKILL, true},
        {"destroys its window", {QStringLiteral("--on-term"), QStringLiteral("destroy")}, SIGTERM, true},
        {"gives the clipboard up", {QStringLiteral("--on-term"), QStringLiteral("release")}, SIGTERM, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess owner(clipboardOwnerProgram(),
                            QStringList{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("a")}
                                + c.options);
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        const qint64 owned = watcher->changeCount();
        gone.clear();
        ::kill(pid_t(owner.processId()), c.signal);
        // Exactly one change, the loss of ownership, must follow before the owner and the signals
        // are checked.
        ASSERT_TRUE(waitUntil([&] { return watcher->changeCount() == owned + 1; }));
        EXPECT_EQ(watcher->owner(), xcb_window_t(XCB_WINDOW_NONE));
        EXPECT_EQ(gone, c.wentAway ? std::vector<qint64>{owned} : std::vector<qint64>{});
    }

    // Taken by another client: no owner went away.
    HelperProcess first(clipboardOwnerProgram(), {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), "1"});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("ready")));
    gone.clear();
    // The second helper takes the clipboard. The first prints lost and exits, and that exit must
    // not be reported as its owner going away, since it owned nothing by then.
    HelperProcess second(clipboardOwnerProgram(), {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), "2"});
    ASSERT_TRUE(second.waitForLine(QStringLiteral("ready")));
    ASSERT_TRUE(first.waitForLine(QStringLiteral("lost")));
    ASSERT_TRUE(waitUntil([&] { return !first.isRunning(); }));
    watcher->changeCount();
    EXPECT_EQ(gone, std::vector<qint64>{});
}

TEST(X11ClipboardManager, AnswersTheOwnersRequestToKeepItsContentsAndLeavesTheSelectionWhenItGoes)
{
    auto watcher = X11ClipboardWatcher::create();
    ASSERT_TRUE(watcher);
    auto manager = X11ClipboardManager::create(watcher.get());
    ASSERT_TRUE(manager);
    // A second manager is refused while the first exists.
    EXPECT_FALSE(X11ClipboardManager::create(watcher.get())) << "one manager at a time";

    std::vector<qint64> asked;
    bool keep = false;
    // Each save request carries the change count of the owner that asks and an Answer to call;
    // here the answer is given at once with keep.
    QObject::connect(manager.get(), &X11ClipboardManager::saveRequested,
                     [&](qint64 ownedAtCount, const X11ClipboardManager::Answer &answer) {
                         asked.push_back(ownedAtCount);
                         answer(keep);
                     });
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept);
        keep = kept;
        asked.clear();
        HelperProcess owner(clipboardOwnerProgram(),
                            {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("a"),
                             QStringLiteral("--on-term"), QStringLiteral("save")});
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
        const qint64 owned = watcher->changeCount();
        ::kill(pid_t(owner.processId()), SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return !owner.isRunning(); }));
        EXPECT_EQ(asked, std::vector<qint64>{owned});
        EXPECT_TRUE(owner.lines().contains(kept ? QStringLiteral("saved") : QStringLiteral("not saved")))
            << owner.lines().join(u'\n').toStdString();
    }

    // Gone, it leaves the selection free for the next manager (Qt's own
    // clipboard looks for one as Quorin quits).
    manager.reset();
    EXPECT_TRUE(X11ClipboardManager::create(watcher.get()));
}

TEST(X11Windows, NamesTheOwnersApplication)
{
    QTemporaryDir data;
    const QString apps = data.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    // The entry's StartupWMClass is the class the helper gives its windows, so the resolver can
    // name the helper from it.
    QFile desktop(apps + QStringLiteral("/org.quorin.test.Owner.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nType=Application\nName=Owner\nExec=owner\nStartupWMClass=QuorinTestOwner\n");
    desktop.close();

    HelperProcess owner(clipboardOwnerProgram(), {QStringLiteral("--wm-class"), QStringLiteral("quorin-test-owner"),
                                                  QStringLiteral("QuorinTestOwner"), QStringLiteral("--text"),
                                                  QStringLiteral("UTF8_STRING"), QStringLiteral("x")});
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
    auto connection = X11Connection::open();
    X11Windows windows(*connection);
    const xcb_window_t ownerWindow = X11SelectionReader(*connection).owner();
    // The selection owner window has no class of its own, yet clientInfo must still give the
    // helper's pid and class.
    EXPECT_FALSE(windows.windowClass(ownerWindow).has_value()) << "the owner window itself is bare";
    const X11ClientInfo client = windows.clientInfo(ownerWindow);
    EXPECT_EQ(client.processId, owner.processId());
    ASSERT_TRUE(client.windowClass.has_value());
    EXPECT_EQ(client.windowClass->className, QStringLiteral("QuorinTestOwner"));
    // No process root is given here; the class alone has to name the entry.
    const AppIdResolver resolver(std::make_shared<DesktopEntries>(QStringList{apps}));
    EXPECT_EQ(resolver.applicationId(client), QStringLiteral("org.quorin.test.Owner"));
}

} // namespace
} // namespace quorin
