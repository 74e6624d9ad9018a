#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// The panel of the real program, on an X display of its own (1280 × 800)
// whose window manager keeps 40 pixels free at the bottom: the hot key, the
// keys, the focus going back, the copy-only notice, and a paste into xterm.
namespace quorin {
namespace {

using namespace quorin::testing;

const QString panelTitle = QStringLiteral("Quorin Panel");
const QString noticeTitle = QStringLiteral("Quorin Copy Notice");

bool key(const QString &keys)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

// The shown panel, once it is shown at the bottom of the usable area and
// has the focus.
std::optional<QString> shownPanel()
{
    std::optional<QString> panel;
    const bool shown = waitUntil([&] {
        const QStringList windows = visibleWindows(panelTitle);
        panel = windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
        return panel && windowGeometry(*panel) == QRect(0, 400, 1280, 360) && activeWindow() == panel;
    });
    return shown ? panel : std::nullopt;
}

bool panelHidden()
{
    return waitUntil([] { return visibleWindows(panelTitle).isEmpty(); });
}

QString itemCount(Quorin &quorin, const QString &text)
{
    return quorin.query(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(text))
        .value_or(QString());
}

QString copyCount(Quorin &quorin, const QString &text)
{
    return quorin.query(QStringLiteral("SELECT copyCount FROM clipboardItems WHERE textContent = '%1'").arg(text))
        .value_or(QString());
}

// Copies `text` until it is stored (the first look at the clipboard may come
// late); `owner` keeps offering it.
bool copyUntilStored(Quorin &quorin, std::unique_ptr<HelperProcess> &owner, const QString &text)
{
    return waitUntil(
        [&] {
            owner = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text});
            return waitUntil([&] { return itemCount(quorin, text) == "1"; }, 3s);
        },
        enrichmentDeadline);
}

// An xterm whose shell writes every byte it receives to a file. xterm takes
// neither Ctrl+V nor Ctrl+Shift+V: Shift+Insert pastes the PRIMARY selection.
class CatXterm {
public:
    CatXterm()
        : m_received(m_folder.filePath(QStringLiteral("received")))
        , m_xterm(QStringLiteral("xterm"),
                  {QStringLiteral("-T"), QStringLiteral("Quorin xterm"), QStringLiteral("-e"), QStringLiteral("sh"),
                   QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > '%1'").arg(m_received)})
    {}

    // The xterm's window, once it shows and its shell is reading.
    std::optional<QString> window()
    {
        std::optional<QString> found;
        const bool started = waitUntil([&] {
            const QStringList windows = visibleWindows(QStringLiteral("Quorin xterm"));
            found = windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
            return found && QFile::exists(m_received);
        });
        return started ? found : std::nullopt;
    }

    QByteArray received() const
    {
        QFile file(m_received);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_folder;
    QString m_received;
    HelperProcess m_xterm;
};

// Activates `window` and presses the hot key until the panel shows over it
// (the hot key is grabbed once the program has started), and has slid up.
bool showPanelOver(const QString &window)
{
    if (!runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window})
        || !waitUntil([&] { return activeWindow() == window; }))
        return false;
    if (!waitUntil([&] {
            key(QStringLiteral("super+shift+v"));
            return waitUntil([] { return !visibleWindows(panelTitle).isEmpty(); }, 2s);
        }))
        return false;
    // Shown, with the focus, and done sliding up.
    return shownPanel().has_value();
}

TEST(PanelEndToEnd, Ctrl1PastesIntoXtermThroughPrimaryAndShiftInsert)
{
    CatXterm xterm;
    const std::optional<QString> xtermWindow = xterm.window();
    ASSERT_TRUE(xtermWindow) << "xterm did not start";

    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(copyUntilStored(quorin, owner, QStringLiteral("echo pasted into xterm"))) << quorin.log().toStdString();
    owner.reset(); // the clipboard is empty again: only the paste can bring the text

    ASSERT_TRUE(showPanelOver(*xtermWindow)) << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+1")));
    EXPECT_TRUE(waitUntil([&] { return xterm.received() == "echo pasted into xterm"; }, 10s))
        << xterm.received().toHex().toStdString() << "\n"
        << quorin.log().toStdString();
    EXPECT_TRUE(panelHidden());
}

TEST(PanelEndToEnd, WithDirectPasteOffShiftInsertInXtermPastesThePickedItem)
{
    CatXterm xterm;
    const std::optional<QString> xtermWindow = xterm.window();
    ASSERT_TRUE(xtermWindow) << "xterm did not start";

    Quorin quorin({}, "[General]\nquorinDirectPasteEnabled=false\n");
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(copyUntilStored(quorin, owner, QStringLiteral("picked in the panel"))) << quorin.log().toStdString();
    owner.reset();
    // What the user selected earlier, which Shift+Insert pastes unless the
    // pick took its place.
    HelperProcess selection(clipboardOwnerProgram(),
                            {QStringLiteral("--selection"), QStringLiteral("PRIMARY"), QStringLiteral("--text"),
                             QStringLiteral("UTF8_STRING"), QStringLiteral("an older selection")});
    ASSERT_TRUE(selection.waitForLine(QStringLiteral("ready"))) << selection.errorOutput().toStdString();

    // Copied only: the notice tells to press Shift+Insert, with the focus
    // back in the xterm.
    ASSERT_TRUE(showPanelOver(*xtermWindow)) << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+1")));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(noticeTitle).isEmpty() && activeWindow() == xtermWindow; }))
        << quorin.log().toStdString();
    EXPECT_EQ(xterm.received(), QByteArray()) << "copied, not pasted";

    ASSERT_TRUE(key(QStringLiteral("shift+Insert")));
    EXPECT_TRUE(waitUntil([&] { return xterm.received() == "picked in the panel"; }, 10s))
        << xterm.received().toStdString() << "\n"
        << quorin.log().toStdString();
}

// A file manager's copy of 20,000 files, read from the history in one pass
// when it is pasted: the clipboard then holds the list byte for byte, and its
// text for a text field.
TEST(PanelEndToEnd, ReturnPastesALongFileListWhole)
{
    QTemporaryDir folder;
    QByteArray list;
    QByteArray text;
    for (int i = 19999; i >= 0; --i) {
        const QByteArray name = "file-" + QByteArray::number(i).rightJustified(5, '0') + ".txt";
        list += "file:///tmp/copied%20files/" + name + "\r\n";
        if (!text.isEmpty())
            text += '\n';
        text += "file:///tmp/copied files/" + name;
    }
    QFile listFile(folder.filePath(QStringLiteral("list")));
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(list);
    listFile.close();

    HelperProcess window(textWindowProgram(), {QStringLiteral("Paste target")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({QStringLiteral("--file"), QStringLiteral("text/uri-list"), listFile.fileName()});
            return quorin.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE kind = 'file'"),
                                       QStringLiteral("1"));
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    // The clipboard holds something else when the list is pasted.
    ASSERT_TRUE(copyUntilStored(quorin, owner, QStringLiteral("copied after the list")));

    ASSERT_TRUE(showPanelOver(ready->trimmed())) << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(window.waitForLine(QStringLiteral("key:Ctrl+V"))) << quorin.log().toStdString();
    const QStringList read{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                           QStringLiteral("-t")};
    EXPECT_TRUE(runTool(QStringLiteral("xclip"), read + QStringList{QStringLiteral("text/uri-list")}) == list);
    EXPECT_TRUE(runTool(QStringLiteral("xclip"), read + QStringList{QStringLiteral("UTF8_STRING")}) == text);
    EXPECT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT copyCount FROM clipboardItems WHERE kind = 'file'"),
                                    QStringLiteral("2")));
}

// Keys typed right after the hot key, before the panel shows, however long
// it takes to (here the program is stopped from before the hot key until
// after the keys): they reach the panel, in order, and none reaches the
// window underneath.
TEST(PanelEndToEnd, KeysTypedRightAfterTheHotKeyReachThePanelInOrder)
{
    HelperProcess window(textWindowProgram(), {QStringLiteral("Typing target")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    for (const QString &text : {u"alpha"_qs, u"bravo"_qs, u"charlie"_qs})
        ASSERT_TRUE(copyUntilStored(quorin, owner, text)) << quorin.log().toStdString();
    // Once, to know that the hot key is grabbed.
    ASSERT_TRUE(showPanelOver(ready->trimmed())) << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(panelHidden());
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == ready->trimmed(); }));
    const qsizetype linesBefore = window.lines().size();

    // Stopped before it hears of the hot key.
    ASSERT_EQ(::kill(pid_t(quorin.processId()), SIGSTOP), 0);
    // The second card (the cards go newest first), then its paste.
    const bool typed =
        key(QStringLiteral("super+shift+v")) && key(QStringLiteral("Right")) && key(QStringLiteral("Return"));
    ASSERT_EQ(::kill(pid_t(quorin.processId()), SIGCONT), 0);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(window.waitForLine(QStringLiteral("text:bravo")).has_value())
        << window.lines().join(u'\n').toStdString() << quorin.log().toStdString();
    const QStringList after = window.lines().mid(linesBefore);
    EXPECT_EQ(after, (QStringList{u"key:Ctrl+V"_qs, u"text:bravo"_qs})) << "nothing typed reached the window";
}

TEST(PanelEndToEnd, TheHotKeyShowsThePanelAndItsKeysPasteIntoTheWindowTheUserCameFrom)
{
    QTemporaryDir data;
    std::unique_ptr<HelperProcess> owner;
    HelperProcess window(textWindowProgram(), {QStringLiteral("Panel test")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    const QString windowID = ready->trimmed();
    const auto windowActive = [&] { return waitUntil([&] { return activeWindow() == windowID; }); };

    {
        Quorin quorin(data.path());
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();

        // 1. Two copies, each awaited in the history (the first look at the
        // clipboard may come late: copy until it is stored); then a transient
        // one, which the clipboard holds but the history does not.
        ASSERT_TRUE(waitUntil(
            [&] {
                owner = copy({"--text", "UTF8_STRING", "alpha"});
                return waitUntil([&] { return itemCount(quorin, QStringLiteral("alpha")) == "1"; }, 3s);
            },
            enrichmentDeadline))
            << quorin.log().toStdString();
        owner = copy({"--text", "UTF8_STRING", "bravo"});
        ASSERT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = "
                                                       "'bravo'"),
                                        QStringLiteral("1")));
        owner = copy({"--text", "UTF8_STRING", "charlie", "--text", "org.nspasteboard.TransientType", ""});
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Ignored capture (transient)"))) << quorin.log().toStdString();

        // 2. The hot key, with the test window active.
        ASSERT_TRUE(
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowID}));
        ASSERT_TRUE(windowActive());
        ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
        ASSERT_TRUE(shownPanel()) << quorin.log().toStdString();

        // 3. Escape: the panel goes, and the test window has the focus again.
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        EXPECT_TRUE(panelHidden());
        EXPECT_TRUE(windowActive());

        // 4. A click into the test window hides the panel.
        ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
        ASSERT_TRUE(shownPanel());
        ASSERT_TRUE(runTool(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QStringLiteral("--window"), windowID, QStringLiteral("40"),
                             QStringLiteral("40"), QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(panelHidden());
        EXPECT_TRUE(windowActive());

        // 5. Ctrl+1 pastes the newest item into the test window (not what the
        // clipboard held).
        ASSERT_TRUE(key(QStringLiteral("super+shift+v")));
        ASSERT_TRUE(shownPanel());
        ASSERT_TRUE(key(QStringLiteral("ctrl+1")));
        EXPECT_TRUE(window.waitForLine(QStringLiteral("text:bravo")).has_value())
            << window.lines().join(u'\n').toStdString() << quorin.log().toStdString();
        EXPECT_TRUE(windowActive());
        EXPECT_TRUE(panelHidden());
        EXPECT_TRUE(quorin.waitForQuery(
            QStringLiteral("SELECT copyCount FROM clipboardItems WHERE textContent = 'bravo'"), QStringLiteral("2")))
            << copyCount(quorin, QStringLiteral("bravo")).toStdString();
        EXPECT_TRUE(window.lines().filter(QStringLiteral("charlie")).isEmpty());

        quorin.terminate();
        ASSERT_TRUE(quorin.waitForExit());
    }

    // 6. With direct paste off, Ctrl+2 copies the second item; the notice
    // shows while the test window has the focus back, then goes by itself.
    Quorin quorin(data.path(), "[General]\nquorinDirectPasteEnabled=false\n");
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    ASSERT_TRUE(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowID}));
    ASSERT_TRUE(windowActive());
    // The hot key is grabbed once the program has started: press until the
    // panel shows.
    ASSERT_TRUE(waitUntil([&] {
        key(QStringLiteral("super+shift+v"));
        return waitUntil([] { return !visibleWindows(panelTitle).isEmpty(); }, 2s);
    })) << quorin.log().toStdString();
    ASSERT_TRUE(shownPanel());
    ASSERT_TRUE(key(QStringLiteral("ctrl+2")));
    EXPECT_TRUE(waitUntil([] {
        return runTool(QStringLiteral("xclip"),
                       {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")})
               == QByteArray("alpha");
    })) << quorin.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !visibleWindows(noticeTitle).isEmpty() && activeWindow() == windowID; }))
        << "the notice and the test window's focus at once";
    EXPECT_TRUE(panelHidden());
    EXPECT_TRUE(waitUntil([] { return visibleWindows(noticeTitle).isEmpty(); }));
    EXPECT_TRUE(window.lines().filter(QStringLiteral("text:alpha")).isEmpty()) << "copied, not pasted";
}

} // namespace
} // namespace quorin
