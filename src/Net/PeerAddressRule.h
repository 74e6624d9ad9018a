#pragma once

struct sockaddr;

namespace quorin {

// Whether Quorin may connect to the peer `address` (an IPv4 or IPv6 socket
// address; any other family is refused). Refused are the addresses of this
// machine, of private and shared networks, link-local, documentation,
// benchmarking, multicast and reserved ranges, and every IPv6 form that
// embeds an IPv4 address (mapped, compatible, NAT64). Pure.
bool isPublicPeerAddress(const sockaddr *address);

} // namespace quorin
