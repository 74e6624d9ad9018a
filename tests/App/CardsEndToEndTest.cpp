#include "PanelScreen.h"
#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The cards of the real program's panel, on an X display of its own (1280 ×
// 800, 40 pixels kept free at the bottom): what they show, and dragging two
// of them onto another application's window.
namespace quorin {
namespace {

using namespace quorin::testing;

// The formats a drop offered, in order, with their bytes.
QList<std::pair<QString, QByteArray>> droppedFormats(const QString &file)
{
    QList<std::pair<QString, QByteArray>> formats;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return formats;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            formats.append({QString::fromUtf8(line.left(space)), QByteArray::fromBase64(line.mid(space + 1))});
    }
    return formats;
}

std::optional<QByteArray> formatBytes(const QList<std::pair<QString, QByteArray>> &formats, const QString &name)
{
    for (const auto &[format, bytes] : formats) {
        if (format == name)
            return bytes;
    }
    return std::nullopt;
}

TEST(CardsEndToEnd, TheCardsShowTheirItemsAndTwoOfThemAreDraggedOut)
{
    QTemporaryDir files;
    const QString first = QDir(files.path()).filePath(QStringLiteral("first.txt"));
    const QString second = QDir(files.path()).filePath(QStringLiteral("second.txt"));
    for (const QString &path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents");
    }
    QImage magenta(800, 600, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    const QString pngPath = QDir(files.path()).filePath(QStringLiteral("magenta.png"));
    ASSERT_TRUE(magenta.save(pngPath, "PNG"));

    Quorin quorin;
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    const auto count = [&](const QString &where) {
        return quorin.query(QStringLiteral("SELECT count(*) FROM clipboardItems WHERE ") + where).value_or(QString());
    };

    // 1. Six copies, each awaited in the history (the first look at the
    // clipboard may come late: copy until it is stored).
    std::unique_ptr<HelperProcess> owner;
    const QString uris = QUrl::fromLocalFile(first).toString() + u"\r\n"_qs + QUrl::fromLocalFile(second).toString();
    ASSERT_TRUE(waitUntil(
        [&] {
            owner = copy({QStringLiteral("--text"), QStringLiteral("text/uri-list"), uris});
            return waitUntil([&] { return count(QStringLiteral("kind = 'file'")) == u"1"; }, 3s);
        },
        enrichmentDeadline))
        << quorin.log().toStdString();
    const std::vector<std::pair<QStringList, QString>> copies{
        {{"--text", "text/html", "<b>Hello</b> world", "--text", "UTF8_STRING", "Hello world"}, "kind = 'richText'"},
        {{"--text", "UTF8_STRING", "http://localhost:9/page"}, "kind = 'link'"},
        {{"--file", "image/png", pngPath}, "kind = 'image'"},
        {{"--text", "UTF8_STRING", "alpha"}, "textContent = 'alpha'"},
        {{"--text", "UTF8_STRING", "#FF8800"}, "kind = 'color'"},
    };
    for (const auto &[arguments, where] : copies) {
        owner = copy(arguments);
        ASSERT_TRUE(waitUntil([&] { return count(where) == u"1"; }, enrichmentDeadline))
            << where.toStdString() << quorin.log().toStdString();
        if (where == u"kind = 'image'") {
            ASSERT_TRUE(quorin.waitForQuery(
                QStringLiteral("SELECT count(*) FROM itemRepresentations WHERE uti = 'org.quorin.quorin.thumbnail'"),
                QStringLiteral("1")));
        }
    }
    owner.reset();

    // A window above the panel takes the drops.
    const QString dropFile = QDir(files.path()).filePath(QStringLiteral("drop"));
    HelperProcess target(dropTargetProgram(), {QStringLiteral("Drop here"), dropFile, QStringLiteral("0"),
                                               QStringLiteral("0"), QStringLiteral("1280"), QStringLiteral("300")});
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready "))) << target.errorOutput().toStdString();
    ASSERT_TRUE(waitForWindowManager());

    // 2. The panel: the first four cards' accents, left to right, and the
    // picture inside the image card.
    ASSERT_TRUE(showPanel()) << quorin.log().toStdString();
    ASSERT_TRUE(waitForWindowManager());
    const std::vector<QColor> accents{QColor(0xFF, 0x88, 0x00), QColor(0x8A, 0x8A, 0x8E), QColor(0x4C, 0x8D, 0xF5),
                                      QColor(0x37, 0xB6, 0xB0)};
    std::vector<QPoint> headers;
    std::optional<QPoint> picture;
    QImage shot;
    const bool painted = waitUntil([&] {
        shot = screenshot();
        headers.clear();
        for (const QColor &accent : accents) {
            const std::optional<QPoint> found = findBlock(shot, panelArea, accent, 24, 8);
            if (!found)
                return false;
            headers.push_back(*found);
        }
        picture = findBlock(shot, panelArea, Qt::magenta, 16, 24);
        return picture.has_value();
    });
    ASSERT_TRUE(painted) << savedScreen(u"cards-painted"_qs);
    for (size_t i = 1; i < headers.size(); ++i)
        EXPECT_LT(headers[i - 1].x(), headers[i].x()) << "the cards in the history's order";
    EXPECT_GT(picture->x(), headers[1].x()) << "in the third card";
    EXPECT_LT(picture->x(), headers[3].x());

    // 3. The "alpha" card dragged onto a window above the panel: released
    // once the panel has hidden (the pointer left it) and the window has
    // taken the drag.
    const auto takenAbove = [&] {
        const qsizetype before = target.lines().filter(QStringLiteral("over")).size();
        return [&target, before] {
            const bool hidden = waitUntil([] { return visibleWindows(panelTitle).isEmpty(); });
            EXPECT_TRUE(hidden) << "the panel hides once the pointer left it";
            return hidden && waitUntil([&] { return target.lines().filter(QStringLiteral("over")).size() > before; });
        };
    };
    const QPoint alphaCard = headers[1] + QPoint(20, 120);
    EXPECT_TRUE(drag(alphaCard, QPoint(640, 150), takenAbove())) << quorin.log().toStdString();
    ASSERT_TRUE(target.waitForLine(QStringLiteral("dropped "))) << quorin.log().toStdString();
    const auto alpha = droppedFormats(dropFile);
    const QString alphaID =
        quorin.query(QStringLiteral("SELECT id FROM clipboardItems WHERE textContent = 'alpha'")).value_or(QString());
    const std::optional<QByteArray> identifier =
        formatBytes(alpha, QStringLiteral("org.quorin.quorin.clipboard-item-id"));
    ASSERT_TRUE(identifier);
    EXPECT_EQ(QString::fromUtf8(*identifier), alphaID.toUpper());
    EXPECT_EQ(formatBytes(alpha, QStringLiteral("text/plain")), QByteArray("alpha"));

    // 4. The image card, the same way: a temporary PNG file and the PNG.
    ASSERT_TRUE(showPanel());
    // Its cards painted again where they were.
    ASSERT_TRUE(waitUntil([&] { return findBlock(screenshot(), panelArea, Qt::magenta, 16, 24) == picture; }))
        << savedScreen(u"cards-shown-again"_qs);
    const QPoint imageCard = headers[2] + QPoint(20, 120);
    EXPECT_TRUE(drag(imageCard, QPoint(640, 150), takenAbove())) << quorin.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return target.lines().filter(QStringLiteral("dropped")).size() == 2; }));
    const auto image = droppedFormats(dropFile);
    const QString storedHex =
        quorin.query(QStringLiteral("SELECT hex(data) FROM itemRepresentations WHERE uti = 'public.png'"))
            .value_or(QString());
    const std::optional<QByteArray> uriList = formatBytes(image, QStringLiteral("text/uri-list"));
    ASSERT_TRUE(uriList);
    const QUrl dropped(QString::fromUtf8(uriList->split('\r').first().split('\n').first().trimmed()));
    EXPECT_TRUE(dropped.toLocalFile().contains(u"/QuorinDrag/"_qs)) << dropped.toString().toStdString();
    QFile droppedFile(dropped.toLocalFile());
    ASSERT_TRUE(droppedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(droppedFile.readAll().toHex().toUpper(), storedHex.toLatin1());
    EXPECT_EQ(formatBytes(image, QStringLiteral("image/png")).value_or(QByteArray()).toHex().toUpper(),
              storedHex.toLatin1());
}

} // namespace
} // namespace quorin
