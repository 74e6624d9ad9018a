#include "SymbolIcons/BrandTile.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

namespace quorin {
namespace {

// Qt's X11 plugin copies every size a window's icon lists into each window
// Quorin makes; listing tiles up to 512 px cost 1.4 MB a window at start. The
// icon lists small sizes only and is drawn, the same tile, at whatever size is
// asked for, at any pixel ratio.
TEST(BrandTile, TheApplicationIconListsSmallSizesAndIsDrawnAtTheSizeAsked)
{
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(icon.availableSizes().isEmpty());
    for (const QSize &size : icon.availableSizes())
        EXPECT_LE(size.width() * size.height(), 128 * 128) << size.width();
    struct Case {
        int edge;
        qreal ratio;
    };
    for (const Case c : {Case{16, 1.0}, Case{40, 1.0}, Case{512, 1.0}, Case{48, 2.0}}) {
        SCOPED_TRACE(::testing::Message() << c.edge << " at " << c.ratio);
        const QPixmap pixmap = icon.pixmap(QSize(c.edge, c.edge), c.ratio);
        const int pixels = qRound(c.edge * c.ratio);
        EXPECT_EQ(pixmap.size(), QSize(pixels, pixels));
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
                  brandTile(pixels, MenuBarIconStyle::clipboard).convertToFormat(QImage::Format_ARGB32));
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
