#include "ClientsLive/Maps/MapTileLayout.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QSet>

#include <cmath>
#include <limits>

namespace quorin {
namespace {

MapSnapshotRequest panelRequest(double latitude, double longitude)
{
    return MapSnapshotRequest{
        .latitude = latitude, .longitude = longitude, .spanDegrees = 0.02, .width = 464, .height = 180};
}

TEST(MapTileLayout, DrawableRequests)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        MapSnapshotRequest request;
        bool drawable;
    };
    const Case cases[] = {
        {panelRequest(48.8566, 2.3522), true},
        {panelRequest(90, 180), true},
        {panelRequest(-90, -180), true},
        {panelRequest(nan, 0), false},
        {panelRequest(0, infinity), false},
        {panelRequest(90.0001, 0), false},
        {panelRequest(0, -180.0001), false},
        {{.latitude = 0, .longitude = 0, .spanDegrees = 0, .width = 10, .height = 10}, false},
        {{.latitude = 0, .longitude = 0, .spanDegrees = -1, .width = 10, .height = 10}, false},
        {{.latitude = 0, .longitude = 0, .spanDegrees = nan, .width = 10, .height = 10}, false},
        {{.latitude = 0, .longitude = 0, .spanDegrees = 1, .width = 0, .height = 10}, false},
        {{.latitude = 0, .longitude = 0, .spanDegrees = 1, .width = 10, .height = 4097}, false},
        {{.latitude = 0, .longitude = 0, .spanDegrees = 1, .width = 4096, .height = 1}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MapTileLayout::isDrawable(c.request), c.drawable)
            << c.request.latitude << ", " << c.request.longitude << " span " << c.request.spanDegrees << " "
            << c.request.width << "x" << c.request.height;
        if (!c.drawable) {
            EXPECT_FALSE(MapTileLayout::of(c.request));
        }
    }
}

TEST(MapTileLayout, ZoomShowsTheSpanBothWays)
{
    // Paris: 0.02 degrees of latitude need more pixels than the 180 rows
    // allow at zoom 14; longitude alone would allow 14.
    EXPECT_EQ(MapTileLayout::zoomFor(panelRequest(48.8566, 2.3522)), 13);
    // At the equator a degree of latitude takes about as many pixels as one
    // of longitude: the 180 rows decide.
    EXPECT_EQ(MapTileLayout::zoomFor(panelRequest(0, 0)), 13);
    // A wide, flat image at the equator: longitude decides.
    EXPECT_EQ(
        MapTileLayout::zoomFor({.latitude = 0, .longitude = 0, .spanDegrees = 0.02, .width = 100, .height = 4096}), 12);
    // The smallest span and the largest image are bounded by zoom 19; a span
    // too large for any zoom gives 0.
    EXPECT_EQ(MapTileLayout::zoomFor({.latitude = 10, .longitude = 0, .spanDegrees = 1e-9, .width = 64, .height = 64}),
              19);
    EXPECT_EQ(MapTileLayout::zoomFor({.latitude = 10, .longitude = 0, .spanDegrees = 300, .width = 64, .height = 64}),
              0);

    // At the chosen zoom the span fits, at the next it does not.
    for (const MapSnapshotRequest &request : {panelRequest(48.8566, 2.3522), panelRequest(-33.8688, 151.2093)}) {
        const int zoom = MapTileLayout::zoomFor(request);
        const auto fits = [&](int z) {
            const double centre = MapTileLayout::worldPixel(request.latitude, 0, z).y();
            const double north = MapTileLayout::worldPixel(request.latitude + 0.01, 0, z).y();
            const double south = MapTileLayout::worldPixel(request.latitude - 0.01, 0, z).y();
            return 360.0 * request.width / (256 * std::ldexp(1.0, z)) >= 0.02 && centre - north <= 90
                   && south - centre <= 90;
        };
        EXPECT_TRUE(fits(zoom));
        EXPECT_FALSE(fits(zoom + 1));
    }
}

TEST(MapTileLayout, PlacesThePointAtTheCentreAndTheTilesAroundIt)
{
    const MapSnapshotRequest request = panelRequest(48.8566, 2.3522);
    const auto layout = MapTileLayout::of(request);
    ASSERT_TRUE(layout);
    EXPECT_NEAR(layout->point.x(), 232, 0.5);
    EXPECT_NEAR(layout->point.y(), 90, 0.5);
    // Every pixel of the image is covered by exactly one placement.
    for (const QPoint pixel : {QPoint(0, 0), QPoint(463, 0), QPoint(0, 179), QPoint(463, 179), QPoint(232, 90)}) {
        int covering = 0;
        for (const MapTileLayout::Placement &placement : layout->placements)
            covering += QRect(placement.position, QSize(256, 256)).contains(pixel);
        EXPECT_EQ(covering, 1) << pixel.x() << "," << pixel.y();
    }
    // The tile under the point is the one the slippy-map formulas name.
    const double n = std::ldexp(1.0, layout->zoom);
    const int x = int(std::floor((2.3522 + 180) / 360 * n));
    const double phi = 48.8566 * M_PI / 180;
    const int y = int(std::floor((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * n));
    bool found = false;
    for (const MapTileLayout::Placement &placement : layout->placements) {
        if (QRect(placement.position, QSize(256, 256)).contains(layout->point.toPoint()))
            found = placement.key == MapTileKey{.zoom = layout->zoom, .x = x, .y = y};
    }
    EXPECT_TRUE(found);
}

TEST(MapTileLayout, WrapsAcrossTheAntimeridian)
{
    const auto layout = MapTileLayout::of(panelRequest(-17.7, 179.999));
    ASSERT_TRUE(layout);
    const int last = (1 << layout->zoom) - 1;
    QSet<int> columns;
    for (const MapTileLayout::Placement &placement : layout->placements)
        columns.insert(placement.key.x);
    EXPECT_TRUE(columns.contains(last));
    EXPECT_TRUE(columns.contains(0));

    // A world narrower than the image repeats its one tile, fetched once.
    const auto world =
        MapTileLayout::of({.latitude = 0, .longitude = 0, .spanDegrees = 300, .width = 600, .height = 200});
    ASSERT_TRUE(world);
    EXPECT_EQ(world->zoom, 0);
    EXPECT_EQ(world->tiles(), QList<MapTileKey>({MapTileKey{}}));
    EXPECT_EQ(world->placements.size(), 3); // columns -1, 0 and 1
}

TEST(MapTileLayout, TheGridsEdge)
{
    // Just inside the grid: the rows above its north edge get no tile.
    const auto north = MapTileLayout::of(panelRequest(85.05, 10));
    ASSERT_TRUE(north);
    for (const MapTileLayout::Placement &placement : north->placements) {
        EXPECT_GE(placement.key.y, 0);
        EXPECT_GT(placement.position.y() + 256, 0);
    }
    int top = 180;
    for (const MapTileLayout::Placement &placement : north->placements)
        top = qMin(top, placement.position.y());
    EXPECT_GT(top, 0); // background above
    // Beyond it: no layout at all.
    EXPECT_FALSE(MapTileLayout::of(panelRequest(85.06, 10)));
    EXPECT_FALSE(MapTileLayout::of(panelRequest(-85.06, 10)));
}

} // namespace
} // namespace quorin
