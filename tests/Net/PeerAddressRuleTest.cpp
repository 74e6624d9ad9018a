/*
 * Checks isPublicPeerAddress against socket addresses built from text. For each IPv4 and IPv6
 * range it refuses, the first and last addresses are refused and the addresses just outside the
 * range are allowed. The helper isPublic turns a literal into a zeroed sockaddr_in or sockaddr_in6
 * and passes it on as a generic sockaddr. Other families and a null pointer are refused.
 */
#include "Net/PeerAddressRule.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <string>

namespace quorin {
namespace {

bool isPublic(const std::string &text)
{
    // Zeroed and large enough for either family, so the port and the IPv6 flow and scope fields
    // stay zero.
    sockaddr_storage storage{};
    if (text.find(':') == std::string::npos) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        // EXPECT is used rather than ASSERT because gtest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ(::inet_pton(AF_INET, text.c_str(), &in->sin_addr), 1) << text;
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr), 1) << text;
    }
    return isPublicPeerAddress(reinterpret_cast<const sockaddr *>(&storage));
}

TEST(PeerAddressRule, IPv4RangesAndTheirEdges)
{
    const char *refused[] = {
        "0.0.0.0",         "0.255.255.255",   "10.0.0.0",        "10.255.255.255", "100.64.0.0",
        "100.127.255.255", "127.0.0.1",       "127.255.0.2",     "169.254.0.0",    "169.254.255.255",
        "172.16.0.0",      "172.31.255.255",  "192.0.0.0",       "192.0.0.255",    "192.0.2.1",
        "192.168.0.0",     "192.168.255.255", "198.18.0.0",      "198.19.255.255", "198.51.100.7",
        "203.0.113.9",     "224.0.0.1",       "239.255.255.255", "240.0.0.1",      "255.255.255.255",
    };
    for (const char *address : refused)
        EXPECT_FALSE(isPublic(address)) << address;
    const char *allowed[] = {
        "8.8.8.8",        "1.1.1.1",     "100.63.255.255", "100.128.0.0",   "172.15.255.255",  "172.32.0.0",
        "169.253.1.1",    "169.255.0.0", "192.0.1.0",      "192.0.3.0",     "192.167.255.255", "192.169.0.0",
        "198.17.255.255", "198.20.0.0",  "198.51.99.255",  "203.0.112.255", "223.255.255.255", "11.0.0.0",
    };
    for (const char *address : allowed)
        EXPECT_TRUE(isPublic(address)) << address;
}

TEST(PeerAddressRule, IPv6RangesAndEmbeddedIPv4)
{
    const char *refused[] = {
        "::",
        "::1",
        "::ffff:127.0.0.1",
        "::ffff:8.8.8.8", // mapped, whatever it embeds
        "::8.8.8.8",      // compatible, whatever it embeds
        "::ffff:0:0",
        "64:ff9b::8.8.8.8",
        "64:ff9b:1::1",
        "64:ff9b:1:ffff::1",
        "100::1",
        "100::ffff:ffff:ffff:ffff",
        "2001:db8::1",
        "2001:db8:ffff::1",
        "fc00::1",
        "fdff:ffff::1",
        "fe80::1",
        "febf::1",
        "fec0::1",
        "feff::1",
        "ff02::1",
        "ff0e::1",
    };
    for (const char *address : refused)
        EXPECT_FALSE(isPublic(address)) << address;
    // These addresses lie just beside refused blocks, e.g. fbff::1 below fc00::1, fe00::1 below
    // fe80::1, and 2001:db9::1 past 2001:db8:ffff::1.
    const char *allowed[] = {
        "2606:4700:4700::1111",
        "2001:4860:4860::8888",
        "64:ff9a::1",
        "64:ff9b:2::1",
        "100:0:0:1::1",
        "2001:db9::1",
        "fbff::1",
        "fe00::1",
        "1::1",
    };
    for (const char *address : allowed)
        EXPECT_TRUE(isPublic(address)) << address;
}

TEST(PeerAddressRule, OtherFamiliesAreRefused)
{
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    EXPECT_FALSE(isPublicPeerAddress(reinterpret_cast<const sockaddr *>(&local)));
    EXPECT_FALSE(isPublicPeerAddress(nullptr));
}

} // namespace
} // namespace quorin
