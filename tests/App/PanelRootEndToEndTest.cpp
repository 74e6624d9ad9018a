#include "QuorinProcess.h"
#include "support/ImageFixtures.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

// The panel's content in the real program, on an X display of its own
// (1280 × 800, 40 pixels kept free at the bottom): a search with a space,
// the card menu and its three forms, each ending in the history or in the
// window the user came from.
namespace quorin {
namespace {

using namespace quorin::testing;

const QString panelTitle = QStringLiteral("Quorin Panel");
const QString popoverTitle = QStringLiteral("Quorin Popover");
// The panel's frame, its header and separator, and the cards' size.
const QRect panelFrame(0, 400, 1280, 360);
constexpr int stripTop = 400 + 48 + 1;
constexpr int cardWidth = 256;
constexpr int cardHeight = 280;

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

bool key(const QString &keys)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), keys});
}

bool keys(const QStringList &sequence)
{
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")};
    return xdotool(arguments + sequence);
}

bool type(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
}

std::optional<QString> shownPanel()
{
    std::optional<QString> panel;
    const bool shown = waitUntil([&] {
        const QStringList windows = visibleWindows(panelTitle);
        panel = windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
        return panel && windowGeometry(*panel) == panelFrame && activeWindow() == panel;
    });
    return shown ? panel : std::nullopt;
}

bool panelHidden()
{
    return waitUntil([] { return visibleWindows(panelTitle).isEmpty(); });
}

// The history's texts, newest first: the cards' order.
QStringList cardOrder(Quorin &quorin)
{
    return quorin
        .query(QStringLiteral("SELECT coalesce(textContent, kind) FROM clipboardItems "
                              "ORDER BY lastCopiedAt DESC"))
        .value_or(QString())
        .split(u'\n', Qt::SkipEmptyParts);
}

// The centre of the card at `index`: the strip's row is centred in the
// space under the header, cards start 16 in and lie 16 apart.
QPoint cardCentre(qsizetype index)
{
    const int stripHeight = panelFrame.bottom() + 1 - stripTop;
    const int top = stripTop + std::max(12, (stripHeight - cardHeight) / 2);
    return QPoint(16 + int(index) * (cardWidth + 16) + cardWidth / 2, top + cardHeight / 2);
}

// Opens the menu of the card of `text`; false when no menu shows.
bool rightClickCard(Quorin &quorin, const QString &text)
{
    const qsizetype index = cardOrder(quorin).indexOf(text);
    EXPECT_GE(index, 0) << text.toStdString();
    const QPoint at = cardCentre(index);
    return movePointer(at) && xdotool({QStringLiteral("click"), QStringLiteral("3")}) && waitForMenus(1);
}

// The width and height in a PNG's IHDR.
QSize pngSize(const QByteArray &png)
{
    if (png.size() < 24)
        return {};
    return QSize(int(qFromBigEndian<quint32>(png.constData() + 16)),
                 int(qFromBigEndian<quint32>(png.constData() + 20)));
}

std::optional<QByteArray> clipboard(const QString &target)
{
    return runTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                             QStringLiteral("-o"), QStringLiteral("-t"), target});
}

TEST(PanelRootEndToEnd, SearchesWithASpaceAndTheCardMenuNamesTransformsConvertsAndFiles)
{
    QTemporaryDir data;
    QTemporaryDir files;
    std::unique_ptr<HelperProcess> owner;
    HelperProcess window(textWindowProgram(), {QStringLiteral("Root test")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    const QString windowID = ready->trimmed();
    const auto activateWindow = [&] {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowID})
               && waitUntil([&] { return activeWindow() == windowID; });
    };
    Quorin quorin(data.path());
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    const auto showPanel = [&] {
        // The hot key is grabbed once the program has started.
        return waitUntil([&] {
                   key(QStringLiteral("super+shift+v"));
                   return waitUntil([] { return !visibleWindows(panelTitle).isEmpty(); }, 2s);
               })
               && shownPanel().has_value();
    };

    // 1. Three copies, each awaited as a row.
    for (const char *text : {"alpha", "bravo", "charlie"}) {
        const QString sql =
            QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(QLatin1String(text));
        ASSERT_TRUE(waitUntil(
            [&] {
                owner = copy({"--text", "UTF8_STRING", text});
                return waitUntil([&] { return quorin.query(sql) == QStringLiteral("1"); }, 3s);
            },
            enrichmentDeadline))
            << text << quorin.log().toStdString();
    }

    // 2. A search with a space in it, then Return pastes its one result.
    ASSERT_TRUE(activateWindow());
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    ASSERT_TRUE(type(QStringLiteral("type:text bra")));
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("reload mode=search items=1"))) << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(window.waitForLine(QStringLiteral("text:bravo")).has_value())
        << window.lines().join(u'\n').toStdString() << quorin.log().toStdString();
    ASSERT_TRUE(panelHidden());

    // 3. Naming: the fifth entry of a text card's menu.
    ASSERT_TRUE(showPanel());
    const QString panel = visibleWindows(panelTitle).value(0);
    ASSERT_TRUE(rightClickCard(quorin, QStringLiteral("charlie")));
    ASSERT_TRUE(keys({"Down", "Down", "Down", "Down", "Return"}));
    std::optional<QRect> popover;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList shown = visibleWindows(popoverTitle);
        popover = shown.size() == 1 ? windowGeometry(shown.front()) : std::nullopt;
        return popover.has_value();
    })) << quorin.log().toStdString();
    EXPECT_LT(popover->top(), panelFrame.top()) << "it rises above the panel";
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(*popover));
    EXPECT_EQ(activeWindow(), panel) << "the panel keeps the focus while the form is open";
    ASSERT_TRUE(type(QStringLiteral("My note")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT name FROM clipboardItems WHERE textContent = 'charlie'"),
                                    QStringLiteral("My note")))
        << quorin.log().toStdString();
    EXPECT_TRUE(waitUntil([] { return visibleWindows(popoverTitle).isEmpty(); }));
    EXPECT_EQ(visibleWindows(panelTitle), QStringList{panel});
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == panel; }));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(panelHidden());

    // 4. A transform: Case, Uppercase.
    ASSERT_TRUE(activateWindow());
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(rightClickCard(quorin, QStringLiteral("alpha")));
    ASSERT_TRUE(keys({"Down", "Down", "Down", "Right", "Right", "Return"}));
    // The window's text holds what was pasted before.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList lines = window.lines();
        return !lines.isEmpty() && lines.back() == QStringLiteral("text:bravoALPHA");
    })) << window.lines().join(u'\n').toStdString()
        << quorin.log().toStdString();
    EXPECT_TRUE(panelHidden());

    // 5. An image converted to the medium size and copied.
    const QString picture = QDir(files.path()).filePath(QStringLiteral("wide.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded(halves(QSize(2000, 1000)), "PNG"));
    }
    owner = copy({QStringLiteral("--file"), QStringLiteral("image/png"), picture});
    ASSERT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE kind = 'image'"),
                                    QStringLiteral("1")))
        << quorin.log().toStdString();
    // Its thumbnail is stored afterwards, which adds to its size.
    ASSERT_TRUE(quorin.waitForQuery(QStringLiteral("SELECT count(*) FROM itemRepresentations WHERE uti = "
                                                   "'org.quorin.quorin.thumbnail'"),
                                    QStringLiteral("1")))
        << quorin.log().toStdString();
    const QString imageRow = QStringLiteral("SELECT byteSize || ' ' || copyCount FROM clipboardItems WHERE kind = "
                                            "'image'");
    const QString before = quorin.query(imageRow).value_or(QString());
    ASSERT_TRUE(activateWindow());
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(rightClickCard(quorin, QStringLiteral("image")));
    ASSERT_TRUE(keys({"Down", "Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(popoverTitle).isEmpty(); })) << quorin.log().toStdString();
    const auto copied = [] {
        return clipboard(QStringLiteral("TARGETS")).value_or(QByteArray()).contains("org.quorin.quorin.self-write");
    };
    ASSERT_TRUE(waitUntil([&] {
        // Return does nothing until the dimensions are read (nothing shows
        // when), nor while the copy is made: pressed again while the form is
        // up and nothing was copied.
        if (!visibleWindows(popoverTitle).isEmpty())
            key(QStringLiteral("Return"));
        return waitUntil(copied, 2s);
    })) << quorin.log().toStdString();
    EXPECT_EQ(pngSize(clipboard(QStringLiteral("image/png")).value_or(QByteArray())), QSize(1280, 640));
    const QStringList sizeAndCount = before.split(u' ');
    ASSERT_EQ(sizeAndCount.size(), 2) << before.toStdString();
    const QString expected = sizeAndCount[0] + u' ' + QString::number(sizeAndCount[1].toInt() + 1);
    EXPECT_TRUE(waitUntil([&] { return quorin.query(imageRow) == expected; }))
        << "the stored image unchanged, its count raised: before " << before.toStdString() << ", now "
        << quorin.query(imageRow).value_or(QString()).toStdString();
    EXPECT_TRUE(panelHidden());

    // 6. A new pinboard holding bravo ("No Existing Pinboards" is skipped).
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(rightClickCard(quorin, QStringLiteral("bravo")));
    ASSERT_TRUE(keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(popoverTitle).isEmpty(); })) << quorin.log().toStdString();
    ASSERT_TRUE(type(QStringLiteral("Work")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(quorin.waitForQuery(
        QStringLiteral("SELECT p.name || ' ' || p.colorHex || ' ' || c.textContent FROM pinboards p "
                       "JOIN pinboardEntries e ON e.pinboardID = p.id JOIN clipboardItems c ON c.id = e.itemID"),
        QStringLiteral("Work #FF3B30 bravo")))
        << quorin.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(panelHidden());
}

} // namespace
} // namespace quorin
