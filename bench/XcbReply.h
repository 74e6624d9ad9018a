#pragma once

// Ownership of the replies xcb allocates for the probes: each is freed with
// free() once its owner goes.

#include <cstdlib>
#include <memory>

namespace quorin::bench {

template<typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes `reply` (null when the request failed).
template<typename Reply>
XcbReply<Reply> own(Reply *reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

} // namespace quorin::bench
