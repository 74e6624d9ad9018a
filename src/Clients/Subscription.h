#pragma once

#include "Core/TimerHandle.h"

namespace quorin {

// Owns a subscription to a service's stream of events (a global shortcut's
// presses, ...). Destroying or cancelling it ends delivery, exactly as a timer
// handle ends its timer. A stream that has already finished hands back an
// empty (inactive) subscription and delivers nothing.
using Subscription = TimerHandle;

} // namespace quorin
