/*
 * Tests RawUrl::split, which cuts a URL into scheme, authority, path, query and fragment exactly
 * as written, keeping case and escapes, so that toString gives back the input. Optional components
 * tell an absent part from an empty one, and the authority is further split into user info, host
 * and port.
 */
#include "Core/RawUrl.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(RawUrl, SplitsComponentsAsWritten)
{
    // The escaped slash stays %2F inside the path, and the case of the scheme and host is kept.
    const RawUrl url = RawUrl::split(u"HTTPS://User:Pw@Example.COM:8080/a%2Fb/c?x=%26&y=1#Frag%20");
    EXPECT_EQ(url.scheme, QStringLiteral("HTTPS"));
    EXPECT_EQ(url.authority, QStringLiteral("User:Pw@Example.COM:8080"));
    EXPECT_EQ(url.userInfo(), QStringLiteral("User:Pw"));
    EXPECT_EQ(url.host(), QStringLiteral("Example.COM"));
    EXPECT_EQ(url.port(), QStringLiteral("8080"));
    EXPECT_EQ(url.path, QStringLiteral("/a%2Fb/c"));
    EXPECT_EQ(url.query, QStringLiteral("x=%26&y=1"));
    EXPECT_EQ(url.fragment, QStringLiteral("Frag%20"));
}

TEST(RawUrl, RecomposesEveryInputExactly)
{
    // The inputs include strings without a scheme or authority, a bare '?' or '#', an IPv6
    // literal, a space and the empty string.
    const char16_t *cases[] = {
        u"",
        u"plain text",
        u"mailto:a@b.c",
        u"//host/p",
        u"http://[::1]:80/",
        u"http://h?",
        u"http://h#",
        u"http://h/?#",
        u"file:///tmp/x y",
        u"a:b:c",
        u"?q#f",
        u"https://xn--bcher-kva.example/caf%C3%A9",
    };
    for (const char16_t *text : cases) {
        const QString input = QString::fromUtf16(text);
        EXPECT_EQ(RawUrl::split(input).toString(), input) << input.toStdString();
    }
}

TEST(RawUrl, DistinguishesEmptyFromAbsentAndReadsIpLiterals)
{
    // A '?' with nothing after it gives an empty query, and no '?' gives none; a colon at the very
    // start does not make an empty scheme.
    EXPECT_EQ(RawUrl::split(u"http://h?").query, QString());
    EXPECT_FALSE(RawUrl::split(u"http://h").query.has_value());
    EXPECT_FALSE(RawUrl::split(u"no-scheme/path").scheme.has_value());
    EXPECT_FALSE(RawUrl::split(u":x").scheme.has_value());
    const RawUrl v6 = RawUrl::split(u"http://[fe80::1]/");
    // The brackets stay part of the host, and the colons inside them are not taken as a port
    // separator.
    EXPECT_EQ(v6.host(), QStringLiteral("[fe80::1]"));
    EXPECT_FALSE(v6.port().has_value());
}

} // namespace
} // namespace quorin
