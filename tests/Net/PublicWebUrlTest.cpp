#include "Net/PublicWebUrl.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(PublicWebUrl, JudgesTheSchemeAndHostAsWritten)
{
    // char16_t literals let QStringView view the text in place, without building a QString.
    struct Case {
        const char16_t *text;
        bool isPublic;
    };
    const Case cases[] = {
        // Names.
        {u"https://example.com/page", true},
        {u"HTTP://Example.COM/", true},
        {u"http://localhost/", false},
        {u"http://LocalHost:8080/", false},
        {u"http://printer.local/", false},
        {u"http://app.localhost/", false},
        {u"http://localhost./", true}, // the text alone: the trailing dot passes
        {u"http://user:pw@localhost/", false},
        // Schemes and hosts.
        {u"ftp://example.com/", false},
        {u"file:///etc/passwd", false},
        {u"http:///path", false},
        {u"http://", false},
        {u"example.com", false},
        {u"http://[::1]/", false},
        {u"http://[2606:4700::1]/", false},
        // Four numeric labels.
        {u"http://10.1.2.3/", false},
        {u"http://127.0.0.1/", false},
        {u"http://0.1.2.3/", false},
        {u"http://192.168.1.1/", false},
        {u"http://169.254.1.1/", false},
        {u"http://172.16.0.1/", false},
        {u"http://172.31.255.255/", false},
        {u"http://172.15.0.1/", true},
        {u"http://172.32.0.1/", true},
        {u"http://169.253.1.1/", true},
        {u"http://100.64.0.1/", true},
        {u"http://224.0.0.1/", true},
        {u"http://255.255.255.255/", true},
        {u"http://8.8.8.8/", true},
        {u"http://1.2.3.999/", false},
        {u"http://1.2.-3.4/", false},
        {u"http://10.0.0.1.example.com/", false},
        {u"http://10.www.0.0.1.example/", false},
        {u"http://+10.0.0.1/", false},
        {u"http://10..0.0.1/", false}, // empty labels are skipped
        // Other counts of numeric labels pass.
        {u"http://1.2.3/", true},
        {u"http://127.1/", true},
        {u"http://2130706433/", true},
        {u"http://0x7f.1/", true},
        {u"http://1.2.3.4.5/", true},
        {u"http://99999999999999999999.0.0.1/", true}, // too large to read as an integer
    };
    // The message converts the UTF-16 text to a std::string, so a failing row names its URL.
    for (const Case &c : cases)
        EXPECT_EQ(isPublicWebURL(QStringView(c.text)), c.isPublic) << QString::fromUtf16(c.text).toStdString();
}

TEST(PublicWebUrl, AQUrlIsJudgedOnTheTextItFetches)
{
    // QUrl rewrites short IPv4 forms into the address it connects to.
    EXPECT_EQ(QUrl(QStringLiteral("http://127.1/")).toString(), QStringLiteral("http://127.0.0.1/"));
    // As text, "127.1" passes, but through QUrl it is refused, so the QUrl overload judges the
    // string that QUrl gives back.
    EXPECT_FALSE(isPublicWebURL(QUrl(QStringLiteral("http://127.1/"))));
    EXPECT_TRUE(isPublicWebURL(QUrl(QStringLiteral("HTTPS://Example.COM/a"))));
    // An empty QUrl has no scheme and no host, and it is refused.
    EXPECT_FALSE(isPublicWebURL(QUrl()));
}

} // namespace
} // namespace quorin
