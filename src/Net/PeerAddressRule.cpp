/*
 * Decides whether a socket address may be connected to by matching it against fixed tables of
 * refused IPv4 and IPv6 prefixes. isPublicPeerAddress copies the address into its family's own
 * struct and hands the address bytes to isPublic4 or isPublic6. Those test each table entry with a
 * prefix-mask match, and any hit refuses. Any family other than IPv4 or IPv6 is refused outright,
 * and nothing is kept between calls.
 */
#include "Net/PeerAddressRule.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace quorin {

namespace {

struct Range4 {
    std::uint32_t network;
    int prefix;
};

// Packs four octets, the first as the highest byte, so v4(172, 16, 0, 0) is 0xAC100000 and
// compares directly with an address after ntohl.
constexpr std::uint32_t v4(int a, int b, int c, int d)
{
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | std::uint32_t(d);
}

constexpr std::array<Range4, 14> refused4{{
    {v4(0, 0, 0, 0), 8},       // "this network"
    {v4(10, 0, 0, 0), 8},      // private
    {v4(100, 64, 0, 0), 10},   // shared address space (carrier-grade NAT)
    {v4(127, 0, 0, 0), 8},     // loopback
    {v4(169, 254, 0, 0), 16},  // link-local
    {v4(172, 16, 0, 0), 12},   // private
    {v4(192, 0, 0, 0), 24},    // protocol assignments
    {v4(192, 0, 2, 0), 24},    // documentation
    {v4(192, 168, 0, 0), 16},  // private
    {v4(198, 18, 0, 0), 15},   // benchmarking
    {v4(198, 51, 100, 0), 24}, // documentation
    {v4(203, 0, 113, 0), 24},  // documentation
    {v4(224, 0, 0, 0), 4},     // multicast
    {v4(240, 0, 0, 0), 4},     // reserved, broadcast included
}};

bool inRange(std::uint32_t address, const Range4 &range)
{
    const std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - range.prefix);
    return (address & mask) == (range.network & mask);
}

bool isPublic4(std::uint32_t address)
{
    for (const Range4 &range : refused4) {
        if (inRange(address, range))
            return false;
    }
    return true;
}

struct Range6 {
    std::array<std::uint8_t, 16> network;
    int prefix;
};

constexpr std::array<Range6, 9> refused6{{
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 96},             // IPv4-compatible, :: and ::1 included
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0}, 96},       // IPv4-mapped
    {{0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 96},    // NAT64
    {{0, 0x64, 0xff, 0x9b, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 48},    // local-use NAT64
    {{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 64},          // discard-only
    {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 32}, // documentation
    {{0xfc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7},           // unique local
    {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10},       // link-local
    {{0xfe, 0xc0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10},       // site-local
}};

// Compares whole bytes while 8 or more prefix bits remain, then the leading bits of one more byte.
// For fe80::/10 the first byte is compared in full and the second under mask 0xC0, so fe80:: to
// febf:: match and fec0:: does not.
bool inRange(const std::uint8_t *address, const Range6 &range)
{
    int bits = range.prefix;
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const std::uint8_t mask = bits >= 8 ? 0xff : std::uint8_t(0xff << (8 - bits));
        if ((address[i] & mask) != (range.network[i] & mask))
            return false;
    }
    return true;
}

bool isPublic6(const std::uint8_t *address)
{
    if (address[0] == 0xff) // multicast, ff00::/8
        return false;
    for (const Range6 &range : refused6) {
        if (inRange(address, range))
            return false;
    }
    return true;
}

} // namespace

bool isPublicPeerAddress(const sockaddr *address)
{
    if (!address)
        return false;
    switch (address->sa_family) {
    case AF_INET: {
        sockaddr_in in;
        // Copying reads the fields without treating a sockaddr as another type; the caller's
        // buffer must hold a whole struct of its family.
        std::memcpy(&in, address, sizeof in);
        return isPublic4(ntohl(in.sin_addr.s_addr));
    }
    case AF_INET6: {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof in6);
        return isPublic6(in6.sin6_addr.s6_addr);
    }
    default:
        return false;
    }
}

} // namespace quorin
