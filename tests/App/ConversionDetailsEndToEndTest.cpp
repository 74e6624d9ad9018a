#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A copied colour text in the real program's panel (1280 × 800, 40 pixels
// kept free at the bottom): its card shows the reading, a click on it pastes
// nothing, and the conversion-details window pastes, closes and copies with
// its keys while the focus goes where it should.
namespace quorin {
namespace {

using namespace quorin::testing;

const QString panelTitle = QStringLiteral("Quorin Panel");
const QString detailsTitle = QStringLiteral("Color Details");
const QRect panelArea(0, 400, 1280, 360);

bool key(const QString &keys)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

// The one visible window titled `title`, if there is exactly one.
std::optional<QString> visibleWindow(const QString &title)
{
    const QStringList windows = visibleWindows(title);
    return windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
}

bool gone(const QString &title)
{
    return waitUntil([&] { return visibleWindows(title).isEmpty(); });
}

QString clipboardText()
{
    return QString::fromUtf8(runTool(QStringLiteral("xclip"),
                                     {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")})
                                 .value_or(QByteArray()));
}

TEST(ConversionDetailsEndToEnd, TheCardShowsTheColourAndTheDetailsPasteCloseAndCopy)
{
    QTemporaryDir files;
    HelperProcess window(textWindowProgram(), {QStringLiteral("Details test")});
    const std::optional<QString> ready = window.waitForLine(QStringLiteral("ready "));
    ASSERT_TRUE(ready) << window.errorOutput().toStdString();
    const QString windowID = ready->trimmed();
    const auto windowActive = [&] { return waitUntil([&] { return activeWindow() == windowID; }); };
    const auto texts = [&] { return window.lines().filter(QRegularExpression(QStringLiteral("^text:"))); };

    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();

    // 1. A colour in a functional form, copied as text: a text item with a
    // reading.
    std::unique_ptr<HelperProcess> owner;
    const QString colour = QStringLiteral("hsl(0, 100%, 50%)");
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), colour});
            return waitUntil(
                [&] {
                    return quorin.query(
                               QStringLiteral("SELECT kind FROM clipboardItems WHERE textContent = '%1'").arg(colour))
                           == u"text"_qs;
                },
                3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    owner.reset();

    // 2. The panel, from the test window; the card's swatch shows once the
    // reading is in.
    const auto showPanel = [&] {
        return runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowID})
               && windowActive() && key(QStringLiteral("super+shift+v")) && waitUntil([] {
                      const std::optional<QString> panel = visibleWindow(panelTitle);
                      return panel && windowGeometry(*panel) == panelArea && activeWindow() == panel;
                  });
    };
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    std::optional<QPoint> swatch;
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = screenshot();
        swatch = findBlock(shot, panelArea, QColor(0xFF, 0x00, 0x00), 24, 2);
        return swatch.has_value();
    })) << "the screen: "
        << shot.save(QDir(files.path()).filePath(u"screen.png"_qs)) << quorin.log().toStdString();

    // 3. A click on the card's header: an interpreted card pastes nothing.
    const std::optional<QPoint> header =
        findBlock(shot, QRect(panelArea.left(), panelArea.top(), swatch->x() + 200, swatch->y() - panelArea.top()),
                  QColor(0x8A, 0x8A, 0x8E), 16, 8);
    ASSERT_TRUE(header);
    ASSERT_TRUE(movePointer(*header + QPoint(8, 8)));
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(visibleWindow(panelTitle));

    // 4. Space: the details, active, at their first size, over the panel.
    std::optional<QString> details;
    const auto openDetails = [&] {
        return key(QStringLiteral("space")) && waitUntil([&] {
                   details = visibleWindow(detailsTitle);
                   return details && activeWindow() == details;
               });
    };
    ASSERT_TRUE(openDetails()) << quorin.log().toStdString();
    EXPECT_EQ(windowGeometry(*details).value_or(QRect()).size(), QSize(560, 700));
    EXPECT_TRUE(visibleWindow(panelTitle)) << "the panel stays up";

    // 5. Down, then Return: the second value is pasted into the test window.
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(window.waitForLine(QStringLiteral("text:rgb(255, 0, 0)")).has_value())
        << window.lines().join(u'\n').toStdString() << quorin.log().toStdString();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("text:rgb(255, 0, 0)")}) << "the click pasted nothing";
    EXPECT_TRUE(gone(detailsTitle));
    EXPECT_TRUE(gone(panelTitle));
    EXPECT_TRUE(windowActive());

    // 6. Escape closes the details and gives the keys back to the panel;
    // a second Escape hides the panel.
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(openDetails());
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(gone(detailsTitle));
    EXPECT_TRUE(waitUntil([] {
        const std::optional<QString> panel = visibleWindow(panelTitle);
        return panel && activeWindow() == panel;
    }));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(gone(panelTitle));
    EXPECT_TRUE(windowActive());

    // 7. Ctrl+C copies the selected value; everything closes.
    ASSERT_TRUE(showPanel());
    ASSERT_TRUE(openDetails());
    ASSERT_TRUE(key(QStringLiteral("ctrl+c")));
    EXPECT_TRUE(waitUntil([] { return clipboardText() == u"#FF0000"_qs; })) << clipboardText().toStdString();
    EXPECT_TRUE(gone(detailsTitle));
    EXPECT_TRUE(gone(panelTitle));
    EXPECT_TRUE(windowActive());
    EXPECT_EQ(texts().size(), 1) << "nothing more pasted";
}

} // namespace
} // namespace quorin
