#include "SymbolIcons/BrandTile.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

namespace quorin {
namespace {

// X11 copies every size a window's icon lists into each window Quorin makes;
// listing large tiles cost megabytes of pixels per window at start. The icon
// lists none and is drawn, the same tile, at whatever size is asked for.
TEST(BrandTile, TheApplicationIconListsNoSizesAndIsDrawnAtTheSizeAsked)
{
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().isEmpty());
    for (const int edge : {16, 128, 512}) {
        SCOPED_TRACE(edge);
        const QImage drawn = icon.pixmap(QSize(edge, edge), 1.0).toImage();
        EXPECT_EQ(drawn.size(), QSize(edge, edge));
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32),
                  brandTile(edge, MenuBarIconStyle::clipboard).convertToFormat(QImage::Format_ARGB32));
    }

    // Painted into a wider space: the tile, square, in its middle.
    QImage canvas(40, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, canvas.rect());
    painter.end();
    EXPECT_EQ(qAlpha(canvas.pixel(2, 10)), 0);
    EXPECT_EQ(canvas.pixel(20, 10), brandTile(20, MenuBarIconStyle::clipboard).pixel(10, 10));
}

} // namespace
} // namespace quorin
