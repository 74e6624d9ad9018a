#pragma once

#include <QHashFunctions>

namespace quorin {

// A map image of a region: its centre, its extent in degrees (the same for
// latitude and longitude) and the image's size in points.
struct MapSnapshotRequest {
    double latitude = 0;
    double longitude = 0;
    double spanDegrees = 0;
    int width = 0;
    int height = 0;

    // Numeric: a request with a NaN field equals nothing, itself included.
    friend bool operator==(const MapSnapshotRequest &, const MapSnapshotRequest &) = default;
    friend size_t qHash(const MapSnapshotRequest &request, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, request.latitude, request.longitude, request.spanDegrees, request.width,
                          request.height);
    }
};

} // namespace quorin
