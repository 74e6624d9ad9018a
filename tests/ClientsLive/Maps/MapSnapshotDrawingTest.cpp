#include "ClientsLive/Maps/MapSnapshotDrawing.h"

#include <gtest/gtest.h>

#include <QLineF>

namespace quorin {
namespace {

const MapSnapshotRequest paris{
    .latitude = 48.8566, .longitude = 2.3522, .spanDegrees = 0.02, .width = 464, .height = 180};

QImage filled(QColor colour)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colour);
    return tile;
}

TEST(MapSnapshotDrawing, TilesAtTheirPlacesThePinOnThePointAndTheAttribution)
{
    const auto layout = MapTileLayout::of(paris);
    ASSERT_TRUE(layout);
    QHash<MapTileKey, QImage> tiles;
    int shade = 0;
    for (const MapTileKey &key : layout->tiles())
        tiles.insert(key, filled(QColor(40 * shade++, 100, 150)));
    const QImage map = MapSnapshotDrawing::map(paris, *layout, tiles);
    ASSERT_EQ(map.size(), QSize(464, 180));

    // Away from the pin and the attribution each pixel has its tile's colour.
    for (const MapTileLayout::Placement &placement : layout->placements) {
        const QRect area = QRect(placement.position, QSize(256, 256)).intersected(QRect(0, 0, 464, 120));
        for (const QPoint corner : {area.topLeft(), area.topRight()}) {
            if (QLineF(corner, layout->point).length() > 40) {
                EXPECT_EQ(map.pixelColor(corner), tiles.value(placement.key).pixelColor(0, 0));
            }
        }
    }
    // The pin stands on the point: its body is above it.
    const QColor pin = map.pixelColor(layout->point.toPoint() - QPoint(0, 14));
    EXPECT_GT(pin.red(), 180);
    EXPECT_LT(pin.green(), 90);
    // The attribution's light box in the bottom-right corner.
    EXPECT_GT(map.pixelColor(462, 178).lightness(), 200);
}

} // namespace
} // namespace quorin
