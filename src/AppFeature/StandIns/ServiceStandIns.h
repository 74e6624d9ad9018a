#pragma once

#include "Clients/MapSnapshotClient.h"

// Stand-ins for the services whose live values arrive with later modules.
// Each answers "nothing" without a report, so the running program behaves as
// if the feature were switched off.
namespace quorin::ServiceStandIns {

// Map snapshots: no pictures of coordinates yet.
inline MapSnapshotClient mapSnapshot()
{
    return MapSnapshotClient::disabled();
}

} // namespace quorin::ServiceStandIns
