#include "PanelScreen.h"
#include "QuorinProcess.h"

#include <gtest/gtest.h>

// The panel's keyboard path in the real program, on an X display of its own
// (1280 × 800, 40 pixels kept free at the bottom), the way a keyboard user
// meets it over one session: typing searches after every menu, popover and
// reopening; the Menu key opens the focused card's menu; Ctrl+Shift+digit
// pastes as plain text under a US and a German layout; Ctrl+Q quits.
namespace quorin {
namespace {

using namespace quorin::testing;

const QString popoverTitle = QStringLiteral("Quorin Popover");
constexpr int stripTop = 400 + 48 + 1;
constexpr int cardWidth = 256;
constexpr int cardHeight = 280;

// Keys at a typist's pace; they reach Quorin in the order pressed.
void keys(const QStringList &sequence)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")} + sequence);
}

void type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
}

bool panelHidden()
{
    return waitUntil([] { return visibleWindows(panelTitle).isEmpty(); });
}

// Copies `text` (with `html` beside it when given) until it is stored.
bool copyUntilStored(Quorin &quorin, std::unique_ptr<HelperProcess> &owner, const QString &text,
                     const QString &html = {})
{
    QStringList arguments{QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text};
    if (!html.isEmpty())
        arguments << QStringLiteral("--text") << QStringLiteral("text/html") << html;
    const QString sql = QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(text);
    return waitUntil(
        [&] {
            owner = copy(arguments);
            return waitUntil([&] { return quorin.query(sql) == QStringLiteral("1"); }, 3s);
        },
        enrichmentDeadline);
}

// The centre of the card at `index` (newest first) in the panel.
QPoint cardCentre(int index)
{
    const int stripHeight = panelArea.bottom() + 1 - stripTop;
    const int top = stripTop + std::max(12, (stripHeight - cardHeight) / 2);
    return QPoint(16 + index * (cardWidth + 16) + cardWidth / 2, top + cardHeight / 2);
}

// Opens the menu of the card at `index`; false when no menu shows.
bool rightClickCard(int index)
{
    const QPoint at = cardCentre(index);
    return movePointer(at) && xdotool({QStringLiteral("click"), QStringLiteral("3")}) && waitForMenus(1);
}

std::optional<QByteArray> clipboard(const QString &target)
{
    return runTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                             QStringLiteral("-o"), QStringLiteral("-t"), target});
}

TEST(PanelKeysEndToEnd, TypingSearchesAfterMenusPopoversAndReopeningAndTheMenuKeyOpensTheCardMenu)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    for (const QString &text : {u"invoice 42"_qs, u"alpha"_qs, u"bravo"_qs})
        ASSERT_TRUE(copyUntilStored(quorin, owner, text)) << quorin.log().toStdString();
    owner.reset();
    ASSERT_TRUE(waitForWindowManager());

    // Each search for "invoice" finds its one card and logs the reload.
    const QString found = QStringLiteral("reload mode=search items=1");
    const auto searches = [&] { return quorin.log().count(found); };
    const auto typingSearches = [&](const char *after) {
        const qsizetype before = searches();
        type(QStringLiteral("invoice"));
        const bool searched = waitUntil([&] { return searches() > before; });
        EXPECT_TRUE(searched) << "typing searches " << after << "; " << savedScreen(u"typing"_qs)
                              << quorin.log().toStdString();
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(panelHidden());
        return searched;
    };

    // 1. A fresh start.
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    typingSearches("on the first show");

    // 2. After a card's menu, closed with Escape.
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(rightClickCard(1));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForMenus(0));
    typingSearches("after a card's menu");

    // 3. After reopening.
    ASSERT_TRUE(showPanel());
    typingSearches("after reopening");

    // 4. After the naming popover, dismissed with Escape.
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(rightClickCard(1));
    keys({u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Return"_qs});
    ASSERT_TRUE(waitUntil([] { return !visibleWindows(popoverTitle).isEmpty(); })) << quorin.log().toStdString();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(popoverTitle).isEmpty(); }));
    typingSearches("after the naming popover");

    // 5. The Menu key opens the focused (first) card's menu, not the search
    // field's: its fifth entry names "bravo"; typing searches afterwards.
    ASSERT_TRUE(showPanel());
    key(QStringLiteral("Menu"));
    ASSERT_TRUE(waitForMenus(1)) << "the Menu key opened no card menu";
    keys({u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Return"_qs});
    ASSERT_TRUE(waitUntil([] { return !visibleWindows(popoverTitle).isEmpty(); }))
        << "the Menu key opened no card menu";
    type(QStringLiteral("Named"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT name FROM clipboardItems WHERE textContent = 'bravo'"),
                                    QStringLiteral("Named")))
        << quorin.log().toStdString();
    ASSERT_TRUE(waitUntil([] { return visibleWindows(popoverTitle).isEmpty(); }));
    typingSearches("after the naming popover saved");
}

TEST(PanelKeysEndToEnd, CtrlShiftDigitPastesAsPlainTextUnderAUsAndAGermanLayout)
{
    HelperProcess window(textWindowProgram(), {QStringLiteral("Keys test")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    const QString windowID = ready->trimmed();
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;

    struct Case {
        const char *layout;
        QString text;
    };
    QString typed;
    for (const Case &layout : {Case{"us", u"Plain one"_qs}, Case{"de", u"Plain two"_qs}}) {
        SCOPED_TRACE(layout.layout);
        ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout.layout)}));
        ASSERT_TRUE(copyUntilStored(quorin, owner, layout.text, u"<b>"_qs + layout.text + u"</b>"_qs))
            << quorin.log().toStdString();
        owner.reset();
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowID}));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == windowID; }));
        ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
        key(QStringLiteral("ctrl+shift+1"));
        typed += layout.text;
        EXPECT_TRUE(window.waitForLine(u"text:"_qs + typed).has_value())
            << window.lines().join(u'\n').toStdString() << quorin.log().toStdString();
        EXPECT_TRUE(panelHidden());
        const QByteArray targets = clipboard(QStringLiteral("TARGETS")).value_or(QByteArray());
        EXPECT_TRUE(targets.contains("UTF8_STRING")) << targets.toStdString();
        EXPECT_FALSE(targets.contains("text/html")) << "pasted as plain text: " << targets.toStdString();
    }
}

// The mapped windows of process `pid`, its menus among them, by id.
QStringList shownWindowsOf(qint64 pid)
{
    QStringList windows =
        searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    windows.sort();
    return windows;
}

TEST(PanelKeysEndToEnd, TheMenuKeyOpensTheCardMenuAloneAndOneEscapeClosesIt)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(copyUntilStored(quorin, owner, QStringLiteral("menu key"))) << quorin.log().toStdString();
    owner.reset();
    ASSERT_TRUE(waitForWindowManager());
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    const QStringList panel = visibleWindows(panelTitle);
    const QStringList before = shownWindowsOf(quorin.processId());
    ASSERT_TRUE(before.contains(panel.value(0))) << before.join(u' ').toStdString();

    // The search field has the focus; the key opens one window, the card's
    // menu. A second menu opened by the same key would map before the Escape
    // below is handled, and would outlive it.
    key(QStringLiteral("Menu"));
    ASSERT_TRUE(waitForMenus(1)) << "the Menu key opened no menu";
    const QStringList shown = shownWindowsOf(quorin.processId());
    QStringList opened;
    for (const QString &window : shown)
        if (!before.contains(window))
            opened << window;
    ASSERT_EQ(opened.size(), 1) << opened.join(u' ').toStdString();
    // The card's menu opens from the middle of the focused (first) card.
    const std::optional<QRect> menu = windowGeometry(opened.first());
    ASSERT_TRUE(menu);
    EXPECT_NEAR(menu->x(), cardCentre(0).x(), 1);

    // One Escape closes it, and the panel stays with the focus.
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return shownWindowsOf(quorin.processId()) == before; }, 10s))
        << shownWindowsOf(quorin.processId()).join(u' ').toStdString();
    EXPECT_EQ(visibleWindows(panelTitle), panel);
    EXPECT_EQ(activeWindow(), panel.value(0));
}

// The tray menu shows Ctrl+Q beside Quit: in the open panel the key quits.
TEST(PanelKeysEndToEnd, CtrlQInThePanelQuitsAsTheTrayMenuSays)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    ASSERT_TRUE(waitForWindowManager());
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(quorin.waitForExit()) << "still running after Ctrl+Q\n" << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorin.exitCode(), 0);
}

} // namespace
} // namespace quorin
