#pragma once

#include "Clients/SummaryClient.h"

namespace quorin {

// Linux has no on-device language model that Quorin may use: availability is
// deviceNotEligible and summarize returns nothing, at once. Only an on-device
// model may ever take its place, never a remote service.
SummaryClient liveSummaryClient();

} // namespace quorin
