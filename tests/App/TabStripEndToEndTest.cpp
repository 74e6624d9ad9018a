#include "PanelScreen.h"
#include "QuorinProcess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The tab strip and the snippet editor of the real program, on an X display
// of its own: a pinboard made from a card's menu, a card dropped on its chip,
// renamed, recoloured and deleted from the chip's menu; then the snippet
// editor saving, refusing to shrink, cancelling, and keeping the text of an
// item that went while it was open. With QUORIN_SCREENSHOT_DIR set, the
// screen is saved there at the interesting moments.
namespace quorin {
namespace {

using namespace quorin::testing;

const QRect headerBand(0, 400, 640, 48);
const QColor textAccent(0x8A, 0x8A, 0x8E);
const QColor red(0xFF, 0x3B, 0x30);
const QColor blue(0x00, 0x7A, 0xFF);
const QString editorTitle = QStringLiteral("Edit Snippet");

// Keys reach Quorin in the order pressed: a menu or a submenu that one of
// them opens takes the next ones.
void keys(const QStringList &sequence)
{
    for (const QString &keyName : sequence)
        key(keyName);
}

QStringList repeated(const QString &keyName, int times)
{
    QStringList sequence;
    for (int i = 0; i < times; ++i)
        sequence << keyName;
    return sequence;
}

void type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// Opens the menu of what is at `at`; false when no menu shows. The pointer
// comes onto `at` from beyond Qt's double-click distance, as a hand brings
// it: a press with no move since the last one at the same spot can count as
// a double click, whose second half closes the menu the first opened.
bool rightClick(QPoint at)
{
    return movePointer(at + QPoint(10, 0)) && movePointer(at) && xdotool({QStringLiteral("click"), QStringLiteral("3")})
           && waitForMenus(1);
}

bool popoverShown()
{
    return waitUntil([] { return !visibleWindows(u"Quorin Popover"_qs).isEmpty(); });
}

void saveScreen(const QString &name)
{
    if (!qEnvironmentVariableIsSet("QUORIN_SCREENSHOT_DIR"))
        return;
    screenshot().save(QDir(qEnvironmentVariable("QUORIN_SCREENSHOT_DIR")).filePath(name + u".png"_qs));
}

// The cards' header bands, left to right.
std::vector<QPoint> textCards(int count)
{
    std::vector<QPoint> found;
    waitUntil([&] {
        found.clear();
        const QImage shot = screenshot();
        QRect area(panelArea.left(), panelArea.top() + 50, panelArea.width(), panelArea.height() - 50);
        while (int(found.size()) < count) {
            const std::optional<QPoint> block = findBlock(shot, area, textAccent, 20, 8);
            if (!block)
                return false;
            found.push_back(*block);
            // The next card lies beyond the end of this one's band.
            int end = block->x();
            while (end < shot.width() && qAbs(qRed(shot.pixel(end, block->y())) - textAccent.red()) <= 8)
                ++end;
            area.setLeft(end + 1);
        }
        return true;
    });
    return found;
}

std::optional<QPoint> dot(const QColor &color)
{
    std::optional<QPoint> found;
    waitUntil(
        [&] {
            found = findBlock(screenshot(), headerBand, color, 5, 10);
            return found.has_value();
        },
        20s);
    return found;
}

// The grey of a chip's fill just left of its colour dot, whose top left is
// at `dot`: it lights up while a drag is over the chip.
int chipFill(QPoint dot)
{
    return qGray(screenshot().pixel(dot + QPoint(-5, 0)));
}

TEST(TabStripEndToEnd, PinboardsFromTheStripAndTheSnippetEditor)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    const auto value = [&](const QString &sql) { return quorin.query(sql).value_or(QStringLiteral("<none>")); };
    const auto pinboardCount = [&] { return value(u"SELECT count(*) FROM pinboards"_qs); };

    // 1. Two copies; the panel up until step 6. "Work" made from the card
    // menu of "alpha" holds it.
    std::unique_ptr<HelperProcess> owner;
    for (const QString &text : {u"alpha"_qs, u"bravo"_qs}) {
        ASSERT_TRUE(waitUntil(
            [&] {
                owner = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text});
                return waitUntil(
                    [&] {
                        return value(u"SELECT count(*) FROM clipboardItems WHERE textContent = '%1'"_qs.arg(text))
                               == u"1";
                    },
                    3s);
            },
            enrichmentDeadline))
            << quorin.log().toStdString();
    }
    owner.reset();
    ASSERT_TRUE(waitForWindowManager());
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    std::vector<QPoint> cards = textCards(2);
    ASSERT_EQ(cards.size(), 2u) << savedScreen(u"tabstrip-cards"_qs);
    const QPoint alphaCard = cards[1] + QPoint(30, 110);

    ASSERT_TRUE(rightClick(alphaCard));
    keys(repeated(u"Down"_qs, 7) << u"Right"_qs << u"Return"_qs);
    ASSERT_TRUE(popoverShown()) << quorin.log().toStdString();
    type(u"Work"_qs);
    key(u"Return"_qs);
    ASSERT_TRUE(waitUntil([&] {
        return value(u"SELECT count(*) FROM pinboards p JOIN pinboardEntries e ON e.pinboardID = p.id "
                     "JOIN clipboardItems i ON i.id = e.itemID WHERE p.name = 'Work' AND i.textContent = 'alpha'"_qs)
               == u"1";
    })) << value(u"SELECT group_concat(name) FROM pinboards"_qs).toStdString()
        << value(
               u"SELECT group_concat(i.textContent) FROM pinboardEntries e JOIN clipboardItems i ON i.id = e.itemID"_qs)
               .toStdString()
        << quorin.log().toStdString();
    key(u"ctrl+bracketleft"_qs);
    // Back in the history: both cards shown where they were.
    ASSERT_TRUE(waitUntil([&] { return textCards(2) == cards; })) << savedScreen(u"tabstrip-history"_qs);
    saveScreen(u"strip-selected"_qs);

    // 2. "bravo" dragged onto the red dot: filed in Work, the panel still up.
    const std::optional<QPoint> redDot = dot(red);
    ASSERT_TRUE(redDot) << savedScreen(u"tabstrip-red-dot"_qs);
    // Held at its top left, so that the dragged picture leaves the chip's
    // upper part in view.
    const QPoint chipPoint = *redDot + QPoint(2, 2);
    // The chip lights up under the drag.
    const int untargeted = chipFill(*redDot);
    const auto chipTargeted = [&] { return waitUntil([&] { return chipFill(*redDot) > untargeted + 20; }); };
    ASSERT_TRUE(drag(cards[0] + QPoint(3, 2), chipPoint, [&] {
        const bool targeted = chipTargeted();
        saveScreen(u"strip-drag-hover"_qs);
        return targeted;
    })) << savedScreen(u"tabstrip-drag"_qs);
    ASSERT_TRUE(waitUntil([&] {
        return value(u"SELECT count(*) FROM pinboardEntries e JOIN pinboards p ON p.id = e.pinboardID "
                     "WHERE p.name = 'Work'"_qs)
               == u"2";
    })) << quorin.log().toStdString();
    EXPECT_EQ(visibleWindows(panelTitle).size(), 1) << "the panel stays up";

    // 3. Renamed from the chip's menu.
    ASSERT_TRUE(rightClick(chipPoint));
    keys({u"Down"_qs, u"Return"_qs});
    ASSERT_TRUE(popoverShown()) << quorin.log().toStdString();
    saveScreen(u"strip-rename"_qs);
    keys({u"ctrl+a"_qs});
    type(u"Jobs"_qs);
    key(u"Return"_qs);
    ASSERT_TRUE(waitUntil([&] { return value(u"SELECT name FROM pinboards"_qs) == u"Jobs"; }))
        << quorin.log().toStdString();

    // 4. Blue, from "Change Color".
    ASSERT_TRUE(rightClick(chipPoint));
    keys(repeated(u"Down"_qs, 2) << u"Right"_qs);
    ASSERT_TRUE(waitForMenus(2)) << "no colour submenu";
    saveScreen(u"strip-change-color"_qs);
    keys(repeated(u"Down"_qs, 5) << u"Return"_qs);
    ASSERT_TRUE(waitUntil([&] { return value(u"SELECT colorHex FROM pinboards"_qs) == u"#007AFF"; }))
        << quorin.log().toStdString();
    EXPECT_TRUE(dot(blue)) << savedScreen(u"tabstrip-blue-dot"_qs);

    // 5. Delete: Escape keeps the pinboard; Tab, Return deletes it and keeps
    // the items.
    ASSERT_TRUE(rightClick(chipPoint));
    keys(repeated(u"Down"_qs, 3) << u"Return"_qs);
    ASSERT_TRUE(popoverShown());
    saveScreen(u"strip-delete-confirmation"_qs);
    key(u"Escape"_qs);
    ASSERT_TRUE(waitUntil([] { return visibleWindows(u"Quorin Popover"_qs).isEmpty(); }));
    EXPECT_EQ(pinboardCount(), u"1");
    ASSERT_TRUE(rightClick(chipPoint));
    keys(repeated(u"Down"_qs, 3) << u"Return"_qs);
    ASSERT_TRUE(popoverShown());
    keys({u"Tab"_qs, u"Return"_qs});
    ASSERT_TRUE(waitUntil([&] { return pinboardCount() == u"0"; })) << quorin.log().toStdString();
    EXPECT_EQ(value(u"SELECT count(*) FROM clipboardItems WHERE textContent IN ('alpha', 'bravo')"_qs), u"2");

    // 6. The editor on "alpha": active, 760 × 460, centred in the work area;
    // the panel gone. Ctrl+Return saves two lines.
    const auto openEditor = [&](const QString &text) {
        const QString newest = value(u"SELECT textContent FROM clipboardItems ORDER BY lastCopiedAt DESC LIMIT 1"_qs);
        const std::vector<QPoint> shown = textCards(2);
        if (shown.size() != 2)
            return std::optional<QString>();
        if (!rightClick((newest == text ? shown[0] : shown[1]) + QPoint(30, 110)))
            return std::optional<QString>();
        keys(repeated(u"Down"_qs, 5) << u"Return"_qs);
        std::optional<QString> editor;
        waitUntil([&] {
            const QStringList windows = visibleWindows(editorTitle);
            editor = windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
            return editor && activeWindow() == editor;
        });
        return editor;
    };
    std::optional<QString> editor = openEditor(u"alpha"_qs);
    ASSERT_TRUE(editor) << quorin.log().toStdString();
    const std::optional<QRect> frame = windowGeometry(*editor);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(760, 460));
    const QPoint centre((1280 - 760) / 2, (760 - 460) / 2);
    EXPECT_LE((frame->topLeft() - centre).manhattanLength(), 60) << frame->x() << "," << frame->y();
    EXPECT_TRUE(waitUntil([] { return visibleWindows(panelTitle).isEmpty(); })) << "the panel hid";
    saveScreen(u"editor"_qs);
    keys({u"ctrl+a"_qs});
    type(u"one"_qs);
    key(u"Return"_qs);
    type(u"two"_qs);
    key(u"ctrl+Return"_qs);
    ASSERT_TRUE(waitUntil([&] {
        return value(u"SELECT count(*) FROM clipboardItems WHERE textContent = 'one\ntwo'"_qs) == u"1";
    })) << quorin.log().toStdString();
    EXPECT_TRUE(waitUntil([] { return visibleWindows(editorTitle).isEmpty(); }));

    // 7. It keeps its minimum size; Escape throws the typing away.
    ASSERT_TRUE(showPanel());
    editor = openEditor(u"one\ntwo"_qs);
    ASSERT_TRUE(editor);
    xdotool({QStringLiteral("windowsize"), *editor, QStringLiteral("300"), QStringLiteral("200")});
    // The window manager has answered the request.
    ASSERT_TRUE(waitForWindowManager());
    const std::optional<QRect> shrunk = windowGeometry(*editor);
    ASSERT_TRUE(shrunk);
    EXPECT_GE(shrunk->width(), 520);
    EXPECT_GE(shrunk->height(), 320);
    type(u"x"_qs);
    key(u"Escape"_qs);
    EXPECT_TRUE(waitUntil([] { return visibleWindows(editorTitle).isEmpty(); }));
    EXPECT_EQ(value(u"SELECT count(*) FROM clipboardItems WHERE textContent = 'one\ntwo'"_qs), u"1");

    // 8. "bravo" deleted while its editor is open: Save keeps the window.
    ASSERT_TRUE(showPanel());
    editor = openEditor(u"bravo"_qs);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(
        runTool(QStringLiteral("sqlite3"),
                {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), quorin.databasePath(),
                 QStringLiteral("PRAGMA foreign_keys = ON; DELETE FROM clipboardItems WHERE textContent = 'bravo';")}));
    key(u"ctrl+Return"_qs);
    // The save failed: its red warning shows in the window.
    const std::optional<QRect> editorFrame = windowGeometry(*editor);
    ASSERT_TRUE(editorFrame);
    EXPECT_TRUE(waitUntil([&] { return findBlock(screenshot(), *editorFrame, red, 3, 24).has_value(); }))
        << savedScreen(u"tabstrip-editor-error"_qs);
    saveScreen(u"editor-error"_qs);
    EXPECT_EQ(visibleWindows(editorTitle).size(), 1);
    EXPECT_EQ(activeWindow(), editor);
    key(u"Escape"_qs);
    EXPECT_TRUE(waitUntil([] { return visibleWindows(editorTitle).isEmpty(); }));
}

} // namespace
} // namespace quorin
