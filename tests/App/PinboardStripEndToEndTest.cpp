#include "Database/DatabasePool.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

// Nine pinboards in the real program's tab strip on a 1024 × 768 screen (an X
// display of its own), too narrow for all their chips: the selected pinboard
// always has its chip, and "⋯"
// reaches the pinboards left out of the row with the mouse and the keys, and
// takes a dropped card. With QUORIN_SCREENSHOT_DIR set, the screen is saved
// there.
namespace quorin {
namespace {

using namespace quorin::testing;

const QString panelTitle = QStringLiteral("Quorin Panel");
const QRect panelFrame(0, 408, 1024, 360);
// Left of the search field, which the chips have pushed to the trailing edge.
const QRect stripBand(0, 408, 640, 48);

struct Board {
    QString name;
    QColor colour;
};
const Board boards[] = {
    {u"Groceries"_qs, QColor(0xFF, 0x3B, 0x30)},    {u"Invoices"_qs, QColor(0xFF, 0x95, 0x00)},
    {u"Travel plans"_qs, QColor(0xFF, 0xCC, 0x00)}, {u"Recipes"_qs, QColor(0x34, 0xC7, 0x59)},
    {u"Reading list"_qs, QColor(0x00, 0xC7, 0xBE)}, {u"Passwords"_qs, QColor(0x00, 0x7A, 0xFF)},
    {u"Snippets"_qs, QColor(0x58, 0x56, 0xD6)},     {u"Design notes"_qs, QColor(0xAF, 0x52, 0xDE)},
    {u"Addresses"_qs, QColor(0xFF, 0x2D, 0x55)},
};

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

void key(const QString &name)
{
    xdotool({QStringLiteral("key"), name});
}

void clickAt(QPoint at)
{
    movePointer(at);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void saveScreen(const QString &name)
{
    if (qEnvironmentVariableIsSet("QUORIN_SCREENSHOT_DIR"))
        screenshot().save(QDir(qEnvironmentVariable("QUORIN_SCREENSHOT_DIR")).filePath(name + u".png"_qs));
}

bool panelShown()
{
    return waitUntil([] {
        const QStringList windows = visibleWindows(panelTitle);
        return windows.size() == 1 && windowGeometry(windows.first()) == panelFrame
               && activeWindow() == windows.first();
    });
}

// The pinboards whose colour dot shows in the strip, by index.
QList<int> shownBoards()
{
    const QImage shot = screenshot();
    QList<int> shown;
    for (int i = 0; i < 9; ++i) {
        if (findBlock(shot, stripBand, boards[i].colour, 5, 10))
            shown << i;
    }
    return shown;
}

// The capsules of the strip (chips, "⋯", "+") along the band's middle row,
// left to right, as [left, right] runs that differ from the panel's fill.
QList<std::pair<int, int>> capsules()
{
    const QImage shot = screenshot();
    const int y = stripBand.center().y();
    const QRgb fill = shot.pixel(4, y);
    const auto differs = [&](int x) {
        const QRgb pixel = shot.pixel(x, y);
        return qAbs(qRed(pixel) - qRed(fill)) + qAbs(qGreen(pixel) - qGreen(fill)) + qAbs(qBlue(pixel) - qBlue(fill))
               > 9;
    };
    QList<std::pair<int, int>> runs;
    for (int x = 8; x < stripBand.right(); ++x) {
        if (!differs(x))
            continue;
        int end = x;
        // A gap of a few pixels of fill (between a dot and a title) is inside.
        for (int gap = 0; end + 1 < stripBand.right() && gap < 6;) {
            ++end;
            gap = differs(end) ? 0 : gap + 1;
        }
        runs.append({x, end - 6});
        x = end;
    }
    return runs;
}

// The capsule drawn as selected, by index in `runs` (capsules()): the one
// whose fill, just inside its left end, is clearly the brightest.
std::optional<qsizetype> selectedCapsule(const QList<std::pair<int, int>> &runs)
{
    const QImage shot = screenshot();
    const int y = stripBand.center().y();
    QList<int> fills;
    for (const auto &[left, right] : runs)
        fills << qGray(shot.pixel(left + 3, y));
    if (fills.size() < 2)
        return std::nullopt;
    const qsizetype brightest = std::max_element(fills.begin(), fills.end()) - fills.begin();
    QList<int> others = fills;
    others.removeAt(brightest);
    if (fills[brightest] < *std::max_element(others.begin(), others.end()) + 8)
        return std::nullopt;
    return brightest;
}

TEST(PinboardStripEndToEnd, TheSelectedPinboardAlwaysHasItsChipAndTheMoreChipReachesTheRest)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("alpha")});
            return waitUntil(
                [&] {
                    return quorin.query(u"SELECT count(*) FROM clipboardItems WHERE textContent = 'alpha'"_qs) == u"1";
                },
                3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    owner.reset();
    // The sqlite3 tool cannot insert into tables whose defaults call uuid():
    // the pinboards go in through the history's own access layer.
    {
        const std::shared_ptr<DatabaseWriter> history =
            DatabasePool::open(quorin.databasePath(), AppDatabase::configuration());
        const ClipboardRepository repository = ClipboardRepository::live(history);
        for (const Board &board : boards)
            repository.createPinboard(board.name, board.colour.name().toUpper());
    }
    ASSERT_TRUE(waitForWindowManager());
    ASSERT_TRUE(waitUntil([&] {
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        return waitUntil([] { return !visibleWindows(panelTitle).isEmpty(); }, 3s);
    }));
    ASSERT_TRUE(panelShown()) << quorin.log().toStdString();
    // The strip painted: the history's chip drawn as selected.
    ASSERT_TRUE(waitUntil([] { return selectedCapsule(capsules()) == 0; })) << savedScreen(u"strip-painted"_qs);
    saveScreen(u"nine-pinboards"_qs);
    const QList<int> first = shownBoards();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_LT(first.size(), 9) << "nine chips do not fit beside the search field";

    // 1. Ctrl+] through every pinboard: the selected one always shows.
    for (int i = 0; i < 9; ++i) {
        key(QStringLiteral("ctrl+bracketright"));
        EXPECT_TRUE(waitUntil([&] { return shownBoards().contains(i); }))
            << boards[i].name.toStdString() << " selected but not shown; " << savedScreen(u"strip-selected"_qs);
    }
    saveScreen(u"nine-pinboards-last-selected"_qs);

    // 2. A click on "⋯" (before "+") and Down, Return: the first pinboard left
    // out is selected and has its chip.
    QList<int> shown = shownBoards();
    int leftOut = 0;
    while (shown.contains(leftOut))
        ++leftOut;
    ASSERT_LT(leftOut, 9);
    QList<std::pair<int, int>> runs = capsules();
    ASSERT_GE(runs.size(), 3);
    const auto more = runs[runs.size() - 2];
    clickAt(QPoint((more.first + more.second) / 2, stripBand.center().y()));
    ASSERT_TRUE(waitForMenus(1)) << "a click on ⋯ opened no menu; " << savedScreen(u"strip-more"_qs);
    saveScreen(u"nine-pinboards-more-menu"_qs);
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return shownBoards().contains(leftOut); }))
        << boards[leftOut].name.toStdString() << "; " << savedScreen(u"strip-left-out-chosen"_qs);

    // 3. Back in the history (its chip is the first), the card dropped on
    // "⋯": the menu chooses the pinboard that takes it.
    runs = capsules();
    ASSERT_FALSE(runs.isEmpty());
    clickAt(QPoint((runs[0].first + runs[0].second) / 2, stripBand.center().y()));
    ASSERT_TRUE(waitUntil([] { return selectedCapsule(capsules()) == 0; })) << savedScreen(u"strip-history"_qs);
    shown = shownBoards();
    leftOut = 0;
    while (shown.contains(leftOut))
        ++leftOut;
    ASSERT_LT(leftOut, 9);
    runs = capsules();
    ASSERT_GE(runs.size(), 3);
    const QPoint target((runs[runs.size() - 2].first + runs[runs.size() - 2].second) / 2, stripBand.center().y());
    const QPoint card(16 + 20, panelFrame.top() + 48 + 1 + 40 + 20);
    movePointer(card);
    const DragWatch drag;
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 12; ++step) {
        const QPoint point = card + (target - card) * step / 12;
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    }
    // Released only once the drag runs, after a move of its own onto "⋯".
    const bool dragged = drag.waitForDrag();
    xdotool({QStringLiteral("mousemove"), QString::number(target.x() + 2), QString::number(target.y())});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(dragged) << "the card's drag did not begin; " << savedScreen(u"strip-drag"_qs);
    ASSERT_TRUE(waitForMenus(1)) << "the drop on ⋯ opened no menu; " << savedScreen(u"strip-drop"_qs);
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(quorin.waitForQuery(u"SELECT p.name FROM pinboards p JOIN pinboardEntries e ON e.pinboardID = p.id "
                                    "JOIN clipboardItems i ON i.id = e.itemID WHERE i.textContent = 'alpha'"_qs,
                                    boards[leftOut].name))
        << savedScreen(u"strip-dropped"_qs) << quorin.log().toStdString();
}

} // namespace
} // namespace quorin
