#pragma once

#include "Clients/MapSnapshotClient.h"
#include "ClientsLive/Maps/MapTileLoader.h"
#include "Core/Clock.h"

#include <memory>

namespace quorin {

class HttpFetcher;

// Map snapshots drawn from OpenStreetMap's standard raster tiles, fetched
// through the HTTP layer and kept in the tile cache ($XDG_CACHE_HOME/Quorin/
// Tiles, 64 MiB at most). A request that makes no map (a value that is not
// finite, a latitude beyond ±90 or a longitude beyond ±180, a span not
// above 0, a side below 1 or above 4096 pixels) gives nothing and asks for no
// tile. A point the tile grid does not show (beyond ±85.0511°), or a tile
// that can be had neither from the cache nor from the server (offline, or
// paused after a refusal), gives nothing too, with the reason logged: the
// caller shows its placeholder and asks again later. A map is PNG bytes of
// the requested size. Blocking; any thread but the GUI thread (the panel
// runs it on the HTTP layer's pool).
MapSnapshotClient liveMapSnapshotClient(std::shared_ptr<const HttpFetcher> http, std::shared_ptr<Clock> clock);

// The same over another tile server and cache, for tests.
MapSnapshotClient liveMapSnapshotClient(std::shared_ptr<const HttpFetcher> http, std::shared_ptr<Clock> clock,
                                        MapTileLoader::Options options);

} // namespace quorin
