/*
 * Checks the desktop-entry icon client. iconPixelSize turns a point size and a scale into a pixel
 * size. liveAppIconClient reads desktop entries from the given directories to answer icons and
 * display names, keeping every answer, failures included, for the client's lifetime.
 */
#include "ClientsLive/Desktop/AppIconClientLive.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorin {
namespace {

TEST(AppIconClientLive, PixelSizeRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double pointSize, scale;
        std::optional<qint64> pixels;
    };
    // The pixel size is pointSize times scale: 16 × 2 gives 32, and 10.5 × 1.5 = 15.75 gives 16.
    // Zero, negative, infinite or NaN inputs give no size, as does a product that overflows to
    // infinity, as 1e300 × 1e300 does.
    const Case cases[] = {
        {16, 2, 32},
        {10.5, 1.5, 16},
        {32, 1, 32},
        {0, 2, std::nullopt},
        {16, 0, std::nullopt},
        {-1, 2, std::nullopt},
        {inf, 1, std::nullopt},
        {16, nan, std::nullopt},
        {1e300, 1e300, std::nullopt},
    };
    for (const Case &c : cases) {
        // Packs both inputs into one traced number so that a failure names its row.
        SCOPED_TRACE(c.pointSize * 1000 + c.scale);
        EXPECT_EQ(iconPixelSize(c.pointSize, c.scale), c.pixels);
    }
}

TEST(AppIconClientLive, IconsAndNamesFromDesktopEntriesAreCached)
{
    QTemporaryDir data;
    const QString apps = data.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    // The icon is wider than it is tall, so the test can check that its shape is kept when it is
    // fitted into a square.
    QImage red(64, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString iconPath = data.filePath(QStringLiteral("editor.png"));
    ASSERT_TRUE(red.save(iconPath));
    const QString entryPath = apps + QStringLiteral("/org.example.Editor.desktop");
    {
        QFile entry(entryPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // The Icon key points at the saved image by absolute path.
        entry.write("[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nExec=editor\nIcon="
                    + iconPath.toUtf8() + "\n");
    }
    // The client reads entries only from the temporary applications directory.
    const AppIconClient client = liveAppIconClient(std::make_shared<DesktopEntries>(QStringList{apps}));

    const auto icon = client.icon(QStringLiteral("org.example.Editor"), 16, 2);
    ASSERT_TRUE(icon.has_value());
    // 16 points at scale 2 give a 32×32 image whose device-independent size stays 16×16.
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_EQ(icon->deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(QColor(icon->pixel(16, 16)), QColor(Qt::red)) << "drawn in the middle";
    // Fitted to 32 pixels wide, the 64×48 image becomes 32×24, leaving transparent rows above and
    // below it in the square.
    EXPECT_EQ(qAlpha(icon->pixel(16, 1)), 0) << "a wide icon keeps its shape";
    EXPECT_EQ(client.icon(QStringLiteral("org.example.Editor"), 32, 1)->size(), QSize(32, 32));
    // No application ID, or a point size with no pixel size, gives no icon.
    EXPECT_FALSE(client.icon(std::nullopt, 16, 2).has_value());
    EXPECT_FALSE(client.icon(QStringLiteral("org.example.Editor"), 0, 2).has_value());
    EXPECT_FALSE(client.icon(QStringLiteral("org.example.Missing"), 16, 2).has_value());
    EXPECT_EQ(client.displayName(QStringLiteral("org.example.Editor")), QStringLiteral("Editor"));
    EXPECT_FALSE(client.displayName(QStringLiteral("org.example.Missing")).has_value());

    // Answers, failures included, are kept for the client's life.
    QFile::remove(entryPath);
    // Removing both files and adding the entry that was missing earlier must change no answer,
    // since each answer was kept from its first lookup.
    QFile::remove(iconPath);
    QFile missing(apps + QStringLiteral("/org.example.Missing.desktop"));
    ASSERT_TRUE(missing.open(QIODevice::WriteOnly));
    missing.write("[Desktop Entry]\nType=Application\nName=Late\nExec=late\n");
    missing.close();
    EXPECT_TRUE(client.icon(QStringLiteral("org.example.Editor"), 16, 2).has_value());
    EXPECT_EQ(client.displayName(QStringLiteral("org.example.Editor")), QStringLiteral("Editor"));
    EXPECT_FALSE(client.displayName(QStringLiteral("org.example.Missing")).has_value());
}

} // namespace
} // namespace quorin
