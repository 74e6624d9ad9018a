#pragma once

#include "Clients/MapSnapshotRequest.h"
#include "ClientsLive/Maps/MapTileKey.h"
#include "ClientsLive/Maps/MapTileLayout.h"

#include <QHash>
#include <QImage>

// Drawing map snapshots with QPainter on QImage, so any thread may call it.
namespace quorin::MapSnapshotDrawing {

// What the tile server asks to be shown on every map drawn from its tiles.
inline constexpr char attribution[] = "© OpenStreetMap contributors";

// The map of a layout, request.width x request.height pixels: every tile at
// its places (rows beyond the grid stay background), a pin whose tip is on
// the point, and the attribution in the bottom-right corner. Every tile of
// the layout must be in `tiles`.
QImage map(const MapSnapshotRequest &request, const MapTileLayout &layout, const QHash<MapTileKey, QImage> &tiles);

} // namespace quorin::MapSnapshotDrawing
