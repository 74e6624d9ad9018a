#pragma once

#include <QHashFunctions>

#include <compare>

namespace quorin {

// One tile of the web map: its zoom and its column and row at that zoom.
struct MapTileKey {
    int zoom = 0;
    int x = 0;
    int y = 0;

    friend auto operator<=>(const MapTileKey &, const MapTileKey &) = default;
    friend size_t qHash(const MapTileKey &key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.zoom, key.x, key.y);
    }
};

} // namespace quorin
