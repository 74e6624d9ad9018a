#pragma once

#include "Clients/MapSnapshotRequest.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace quorin {

struct MapSnapshotClient {
    // An encoded map image of the requested region and size; nothing when
    // none could be made. Blocking, any thread: keep it off the GUI thread.
    std::function<std::optional<QByteArray>(const MapSnapshotRequest &request)> snapshot;

    // For a switched-off service: no image for any request, and no report.
    static MapSnapshotClient disabled();
};

struct MapSnapshotClientKey {
    using Value = MapSnapshotClient;
    static constexpr const char *name = "mapSnapshotClient";
    static MapSnapshotClient testValue();
};

} // namespace quorin
