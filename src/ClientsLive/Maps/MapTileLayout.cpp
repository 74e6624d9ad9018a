/*
 * Works out where Web Mercator tiles go in a snapshot image. zoomFor tries zooms from maxZoom
 * downwards and takes the first one at which showsSpan finds the requested span fits, measuring
 * distances in world pixels with worldPixel. of() then checks the request, puts the requested
 * point at a whole-pixel image corner, and walks every tile row and column the image covers. While
 * doing so it wraps columns around the antimeridian and skips rows beyond the grid. tiles()
 * reduces the placements to the distinct keys to fetch.
 */
#include "ClientsLive/Maps/MapTileLayout.h"

#include <QSet>

#include <cmath>
#include <numbers>

namespace quorin {

namespace {

double worldSize(int zoom)
{
    // The world at zoom z is tileSize·2^z pixels square: 256 at zoom 0, 512 at zoom 1, and
    // 256·2^19 at maxZoom.
    return double(MapTileLayout::tileSize) * std::ldexp(1.0, zoom);
}

double clampedLatitude(double latitude)
{
    return std::clamp(latitude, -MapTileLayout::maxLatitude, MapTileLayout::maxLatitude);
}

// Rounding in the last digits must not cost a zoom level.
constexpr double tolerance = 1e-9;

bool showsSpan(const MapSnapshotRequest &request, int zoom)
{
    const double world = worldSize(zoom);
    // Degrees of longitude across the image's width; for example, a 512-pixel-wide image at zoom 1
    // (world 512) shows 360 degrees.
    const double longitudeShown = 360.0 * double(request.width) / world;
    if (longitudeShown + tolerance < request.spanDegrees)
        return false;
    const double half = request.spanDegrees / 2;
    // Mercator stretches latitude, so the north and south halves are measured apart, each from the
    // clamped latitude so that tan stays finite near the poles.
    const double centre = MapTileLayout::worldPixel(clampedLatitude(request.latitude), 0, zoom).y();
    const double north = MapTileLayout::worldPixel(clampedLatitude(request.latitude + half), 0, zoom).y();
    const double south = MapTileLayout::worldPixel(clampedLatitude(request.latitude - half), 0, zoom).y();
    const double room = double(request.height) / 2 + tolerance;
    return centre - north <= room && south - centre <= room;
}

qint64 floorDiv(qint64 value, qint64 divisor)
{
    // Rounds towards negative infinity, unlike C++ division, which truncates: floorDiv(-1, 256) is
    // -1, not 0, so a corner west of the world's edge falls in column -1.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

} // namespace

QList<MapTileKey> MapTileLayout::tiles() const
{
    QList<MapTileKey> keys;
    // The set drops the repeats that wrapping produces, and the list keeps the order of first
    // placement.
    QSet<MapTileKey> seen;
    for (const Placement &placement : placements) {
        if (!seen.contains(placement.key)) {
            seen.insert(placement.key);
            keys.append(placement.key);
        }
    }
    return keys;
}

bool MapTileLayout::isDrawable(const MapSnapshotRequest &request)
{
    return std::isfinite(request.latitude) && std::isfinite(request.longitude) && std::isfinite(request.spanDegrees)
           && std::abs(request.latitude) <= 90 && std::abs(request.longitude) <= 180 && request.spanDegrees > 0
           && request.width >= 1 && request.width <= maxSide && request.height >= 1 && request.height <= maxSide;
}

int MapTileLayout::zoomFor(const MapSnapshotRequest &request)
{
    // Going down from maxZoom makes the first fit the largest. Zoom 0 is returned unchecked, so a
    // span wider than the whole world still gets a layout.
    for (int zoom = maxZoom; zoom > 0; --zoom) {
        if (showsSpan(request, zoom))
            return zoom;
    }
    return 0;
}

QPointF MapTileLayout::worldPixel(double latitude, double longitude, int zoom)
{
    const double world = worldSize(zoom);
    const double phi = latitude * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360 * world;
    // Web Mercator y: the equator lies at world/2, and at maxLatitude asinh(tan φ) is π, so y is 0
    // at the top edge.
    const double y = (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * world;
    return QPointF(x, y);
}

std::optional<MapTileLayout> MapTileLayout::of(const MapSnapshotRequest &request)
{
    // isDrawable allows latitudes up to ±90, but worldPixel needs them within ±maxLatitude, so the
    // second test is needed.
    if (!isDrawable(request) || std::abs(request.latitude) > maxLatitude)
        return std::nullopt;
    MapTileLayout layout;
    layout.zoom = zoomFor(request);
    const QPointF centre = worldPixel(request.latitude, request.longitude, layout.zoom);
    // The image's top-left corner in world pixels, whole so that tiles land
    // on whole pixels.
    const qint64 left = std::llround(centre.x() - double(request.width) / 2);
    const qint64 top = std::llround(centre.y() - double(request.height) / 2);
    // The point is the centre measured from the rounded corner, so it lies within half a pixel of
    // the image's middle.
    layout.point = QPointF(centre.x() - double(left), centre.y() - double(top));
    const qint64 columns = qint64(1) << layout.zoom;
    // Rows run from the tile row of the top pixel to that of the last pixel (top + height - 1);
    // columns are chosen the same way.
    for (qint64 row = floorDiv(top, tileSize); row <= floorDiv(top + request.height - 1, tileSize); ++row) {
        if (row < 0 || row >= columns)
            continue; // beyond the grid's north or south edge
        for (qint64 column = floorDiv(left, tileSize); column <= floorDiv(left + request.width - 1, tileSize);
             ++column) {
            // Maps any column into 0..columns-1, negative ones too: column -1 at zoom 2 (4
            // columns) gives ((-1 % 4) + 4) % 4 = 3.
            const qint64 wrapped = ((column % columns) + columns) % columns;
            // The position uses the unwrapped column, so a wrapped tile lands beside its
            // neighbours across the antimeridian.
            layout.placements.append(Placement{
                .key = MapTileKey{.zoom = layout.zoom, .x = int(wrapped), .y = int(row)},
                .position = QPoint(int(column * tileSize - left), int(row * tileSize - top)),
            });
        }
    }
    return layout;
}

} // namespace quorin
