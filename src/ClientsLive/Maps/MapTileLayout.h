#pragma once

#include "Clients/MapSnapshotRequest.h"
#include "ClientsLive/Maps/MapTileKey.h"

#include <QList>
#include <QPoint>
#include <QPointF>

#include <optional>

namespace quorin {

// Where the tiles of the web map (Web Mercator, 256-pixel tiles) go in a
// snapshot: the zoom, the tiles that cover the image and the place of the
// requested point, which lies at the image's centre.
struct MapTileLayout {
    static constexpr int tileSize = 256;
    static constexpr int maxZoom = 19;
    // The tile grid ends at this latitude, north and south.
    static constexpr double maxLatitude = 85.0511287798066;
    // The largest image side drawn.
    static constexpr int maxSide = 4096;

    struct Placement {
        MapTileKey key;
        // The tile's top-left corner in the image.
        QPoint position;

        friend bool operator==(const Placement &, const Placement &) = default;
    };

    int zoom = 0;
    // The requested point, in image pixels.
    QPointF point;
    // Every tile drawn, row by row, left to right; a key appears more than
    // once when the image is wider than the world at its zoom.
    QList<Placement> placements;

    // The distinct tiles, in the order of their first placement.
    QList<MapTileKey> tiles() const;

    // Whether the request can be drawn at all: finite values, a latitude
    // within ±90 and a longitude within ±180, a span above 0, and a width and
    // height from 1 to maxSide.
    static bool isDrawable(const MapSnapshotRequest &request);

    // The largest zoom from 0 to maxZoom at which the image shows at least
    // spanDegrees of longitude across its width and of latitude across its
    // height, half of each on either side of the point (0 when none does).
    static int zoomFor(const MapSnapshotRequest &request);

    // The layout of a drawable request whose point the tile grid shows
    // (latitude within ±maxLatitude); nothing otherwise. Rows above or below
    // the grid get no tile; columns wrap across the antimeridian.
    static std::optional<MapTileLayout> of(const MapSnapshotRequest &request);

    // The point's position in the whole world at `zoom`, in pixels from the
    // north-west corner. The latitude must be within ±maxLatitude.
    static QPointF worldPixel(double latitude, double longitude, int zoom);
};

} // namespace quorin
