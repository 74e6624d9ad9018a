#include "OCRHelper/TextRecognizer.h"
#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The real program, with a tray, over a history that refuses new copies:
// what the user is told in the tray icon's tooltip and the panel's header,
// read off the screen.
namespace quorin {
namespace {

using namespace quorin::testing;

const QColor noticeOrange(255, 159, 10);

std::optional<QByteArray> sqlite(const QString &database, const QString &sql)
{
    return runTool(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), database, sql});
}

// The text in `area` of the screen, without its edges (a tooltip's frame),
// enlarged for the recogniser on a margin of its own background: a word
// alone in a frame reads as nothing.
QString readScreen(const QRect &area)
{
    static TextRecognizer recognizer;
    const QImage part = screenshot().copy(area.adjusted(2, 2, -2, -2));
    constexpr int margin = 24;
    QImage padded(part.size() + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    padded.fill(part.pixelColor(2, 2));
    QPainter(&padded).drawImage(margin, margin, part);
    return recognizer.recognize(padded.scaled(padded.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
        .value_or(QString());
}

// Visible windows of Quorin's, by id.
QStringList quorinWindows()
{
    return searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("^quorin$")});
}

// Quorin's icon in trayer's panel, on the screen.
std::optional<QRect> trayIcon()
{
    const std::optional<QString> panel = trayPanel();
    if (!panel)
        return std::nullopt;
    const std::optional<QByteArray> tree =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), *panel});
    // 0x... "Quorin": ("quorin" "Quorin")  22x22+0+0  +49+0
    const QRegularExpressionMatch icon =
        QRegularExpression(
            QStringLiteral(R"re(\("quorin" "Quorin"\)\s+(\d+)x(\d+)[-+]\d+[-+]\d+\s+\+(-?\d+)\+(-?\d+))re"))
            .match(QString::fromLatin1(tree.value_or(QByteArray())));
    if (!icon.hasMatch())
        return std::nullopt;
    return QRect(icon.captured(3).toInt(), icon.captured(4).toInt(), icon.captured(1).toInt(),
                 icon.captured(2).toInt());
}

// The tray icon's tooltip as it shows when the pointer comes to rest on the
// icon, read until `shows` holds for its text or the deadline passes;
// nothing when none shows.
std::optional<QString> trayToolTip(const QRect &icon, const std::function<bool(const QString &)> &shows)
{
    // Away from the icon, then onto it and within it (once a tooltip has
    // shown, the move that enters the icon wakes no other); again until a
    // window of Quorin's maps that was not there with the pointer away.
    std::optional<QRect> tip;
    waitUntil(
        [&] {
            movePointer(QPoint(640, 500));
            const QStringList before = quorinWindows();
            movePointer(icon.center());
            movePointer(icon.center() + QPoint(1, 1));
            return waitUntil(
                [&] {
                    for (const QString &window : quorinWindows()) {
                        if (!before.contains(window))
                            tip = windowGeometry(window);
                    }
                    return tip.has_value();
                },
                5s);
        },
        30s);
    if (!tip)
        return std::nullopt;
    QString text;
    waitUntil([&] { return shows(text = readScreen(*tip)); }); // once drawn
    return text;
}

// The panel's header once the panel has slid all the way up and is drawn:
// the empty search field's placeholder reads there, and the frame is where
// it was before the read.
std::optional<QRect> showPanelHeader()
{
    const auto panel = [] {
        const QStringList windows = visibleWindows(QStringLiteral("Quorin Panel"));
        return windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
    };
    if (!waitUntil([&] {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")});
            return waitUntil([&] { return panel().has_value(); }, 5s);
        }))
        return std::nullopt;
    std::optional<QRect> header;
    const bool drawn = waitUntil([&] {
        const std::optional<QString> window = panel();
        const std::optional<QRect> frame = window ? windowGeometry(*window) : std::nullopt;
        if (!frame || activeWindow() != window)
            return false;
        header = QRect(frame->topLeft(), QSize(frame->width(), 48));
        return readScreen(*header).contains(QStringLiteral("Search")) && windowGeometry(*window) == frame;
    });
    return drawn ? header : std::nullopt;
}

bool hidePanel()
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    return waitUntil([] { return visibleWindows(QStringLiteral("Quorin Panel")).isEmpty(); });
}

TEST(CaptureFailureEndToEnd, ACopyThatCannotBeSavedIsToldInTheTrayAndThePanelUntilOneIsSaved)
{
    // A history made by an earlier run, whose full-text table was then
    // dropped by hand: every new copy fails.
    QTemporaryDir data;
    {
        Quorin first(data.path());
        ASSERT_TRUE(first.waitForLog(QStringLiteral("Capture started"))) << first.log().toStdString();
        first.terminate();
        ASSERT_TRUE(first.waitForExit());
    }
    const QString history = data.filePath(QStringLiteral("Quorin/Quorin.sqlite"));
    const QString createIndex =
        QString::fromUtf8(sqlite(history, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                         "'clipboardItemsFTS'"))
                              .value_or(QByteArray()));
    ASSERT_TRUE(createIndex.contains(QStringLiteral("fts5")));
    ASSERT_TRUE(sqlite(history, QStringLiteral("DROP TABLE clipboardItemsFTS")));

    HelperProcess tray(QStringLiteral("trayer"),
                       {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                        QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120")});
    Quorin quorin(data.path());
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = trayIcon()).has_value(); })) << quorin.log().toStdString();
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();

    // What the clipboard holds at the start is never captured: copy until
    // one fails.
    std::unique_ptr<HelperProcess> owner;
    int copies = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--text", "UTF8_STRING", QStringLiteral("lost copy %1").arg(++copies)});
            return waitUntil([&] { return quorin.log().contains(QStringLiteral("Ingest failed")); }, 3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();

    const std::optional<QString> failingTip =
        trayToolTip(*icon, [](const QString &text) { return text.contains(QStringLiteral("saved to the history")); });
    ASSERT_TRUE(failingTip) << "no tooltip";
    EXPECT_TRUE(failingTip->startsWith(QStringLiteral("Quorin\n"))) << failingTip->toStdString();
    EXPECT_TRUE(failingTip->contains(QStringLiteral("saved to the history"))) << failingTip->toStdString();

    std::optional<QRect> header = showPanelHeader();
    ASSERT_TRUE(header) << quorin.log().toStdString();
    // After the centred search field, at the trailing edge.
    const QRect trailing(header->center().x() + 190, header->top(), header->right() - header->center().x() - 190,
                         header->height());
    EXPECT_TRUE(waitUntil([&] { return findBlock(screenshot(), trailing, noticeOrange, 3, 40).has_value(); }))
        << "no warning sign";
    QString notice;
    waitUntil([&] { return (notice = readScreen(trailing)).contains(QStringLiteral("saved to the history")); });
    EXPECT_TRUE(notice.contains(QStringLiteral("saved to the history"))) << notice.toStdString();
    ASSERT_TRUE(hidePanel());

    // The table back: the next copy is saved, and the notice goes.
    ASSERT_TRUE(sqlite(history, createIndex));
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--text", "UTF8_STRING", QStringLiteral("saved copy %1").arg(++copies)});
            return waitUntil(
                [&] {
                    return quorin.query(QStringLiteral(
                               "SELECT count(*) FROM clipboardItems WHERE textContent LIKE 'saved copy%'"))
                           == QStringLiteral("1");
                },
                3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    header = showPanelHeader();
    ASSERT_TRUE(header);
    EXPECT_FALSE(findBlock(screenshot(), trailing, noticeOrange, 3, 40)) << "the warning sign stays";
    ASSERT_TRUE(hidePanel());
    EXPECT_EQ(trayToolTip(*icon, [](const QString &text) { return text == QStringLiteral("Quorin"); }),
              QStringLiteral("Quorin"));
}

TEST(CaptureFailureEndToEnd, ACopyOverTheReadersCapIsToldInThePanel)
{
    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    const QString tooLarge = QStringLiteral("Ignored capture (tooLarge)");
    // What the clipboard holds at the start is never captured: copy until
    // the copy is seen.
    std::unique_ptr<HelperProcess> owner;
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({"--incr", "--announce", "60000000", "--text", "UTF8_STRING", "too large"});
            return waitUntil([&] { return quorin.log().contains(tooLarge); }, 3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();

    const std::optional<QRect> header = showPanelHeader();
    ASSERT_TRUE(header) << quorin.log().toStdString();
    const QRect trailing(header->center().x() + 190, header->top(), header->right() - header->center().x() - 190,
                         header->height());
    QString notice;
    waitUntil([&] { return (notice = readScreen(trailing)).contains(QStringLiteral("50 MiB")); });
    EXPECT_TRUE(notice.contains(QStringLiteral("wasn’t saved")) || notice.contains(QStringLiteral("wasn't saved")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("over 50 MiB"))) << notice.toStdString();
    ASSERT_TRUE(hidePanel());
    // One copy, one read: told once.
    EXPECT_EQ(quorin.log().count(tooLarge), 1) << quorin.log().toStdString();
}

} // namespace
} // namespace quorin
