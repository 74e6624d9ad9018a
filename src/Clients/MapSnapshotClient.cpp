#include "Clients/MapSnapshotClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

MapSnapshotClient MapSnapshotClientKey::testValue()
{
    static const MapSnapshotClient placeholder{
        .snapshot = placeholderOperation<std::optional<QByteArray>, const MapSnapshotRequest &>(
            "MapSnapshotClient.snapshot", [] { return std::optional<QByteArray>(); }),
    };
    return placeholder;
}

MapSnapshotClient MapSnapshotClient::disabled()
{
    return {.snapshot = [](const MapSnapshotRequest &) { return std::optional<QByteArray>(); }};
}

} // namespace quorin
