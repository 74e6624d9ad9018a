/*
 * Tests the page fetch that turns a link into metadata. The fetch goes through a fetcher whose
 * test seam sends chosen host names to one of two loopback servers, and the returned HTML is then
 * parsed. The cases cover accepted content types, statuses and empty bodies, charset detection,
 * the headers sent on each redirect hop, refusal of local and private hosts even after a redirect,
 * the redirect limit, the body size cap and the deadline. Refusals and failures come back as no
 * metadata, and the second server only counts requests that should never reach it.
 */
#include "ClientsLive/Web/LinkPageFetch.h"

#include "Net/HttpFetcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;

// A minimal page whose only metadata is a title, served by most routes.
const std::string titled = R"(<html><head><title>Loopback page</title></head></html>)";

std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

class LinkPageFetchTest : public ::testing::Test {
protected:
    LinkPageFetchTest()
    {
        server.server().Get("/page", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(titled, "text/html");
        });
    }

    // Starts the main server once per test, then builds a fresh seam and fetcher for each call.
    // The deadline stays unset unless one is given, and the path is joined to the test host.
    std::optional<LinkMetadata> fetch(const char *path, std::optional<std::chrono::milliseconds> deadline = {})
    {
        if (!started) {
            server.start();
            started = true;
        }
        // localhost and the printer host lead to the second server, so a redirect that was wrongly
        // followed would show up in its request count.
        HttpTestSeam seam = testing::loopbackSeam({{QStringLiteral("pages.quorin.test:80"), server.endpoint()},
                                                   {QStringLiteral("localhost:80"), other.endpoint()},
                                                   {QStringLiteral("printer.local:80"), other.endpoint()}});
        seam.deadline = deadline;
        return fetchLinkPageMetadata(HttpFetcher(seam),
                                     QUrl(QStringLiteral("http://pages.quorin.test") + QString::fromUtf8(path)));
    }

    LoopbackHttpServer server;
    LoopbackHttpServer other;
    bool started = false;
};

TEST_F(LinkPageFetchTest, TheMimeTypeMustBeHtmlOrAbsent)
{
    struct Case {
        const char *contentType;
        bool parsed;
    };
    const Case cases[] = {
        {"text/html", true},
        {"TEXT/HTML", true},
        {"text/html; charset=iso-8859-1", true},
        {"application/xhtml+xml", true},
        {"", true}, // sent empty: no type
        {"text/plain", false},
        {"application/json", false},
    };
    for (const Case &c : cases) {
        // Each case's index in the array names its route. The handler captures the case by
        // reference, which stays valid because the array lives until the test ends.
        const std::string path = "/typed/" + std::to_string(&c - cases);
        server.server().Get(path, [&c](const httplib::Request &, httplib::Response &response) {
            response.set_content(titled, c.contentType);
        });
    }
    // All routes are registered before the first fetch starts the server.
    for (const Case &c : cases) {
        const std::string path = "/typed/" + std::to_string(&c - cases);
        EXPECT_EQ(fetch(path.c_str()).has_value(), c.parsed) << c.contentType;
    }
}

TEST_F(LinkPageFetchTest, StatusesAndBodies)
{
    server.server().Get("/missing", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content(titled, "text/html");
    });
    server.server().Get("/whole", [](const httplib::Request &, httplib::Response &response) {
        response.status = 200;
        response.set_content(titled, "text/html");
    });
    server.server().Get("/empty", [](const httplib::Request &, httplib::Response &response) {
        response.status = 200;
        response.set_content("", "text/html");
    });
    server.server().Get("/latin1", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<title>Caf\xe9 \xff</title>", "text/html; charset=iso-8859-1");
    });
    // The page route answers 206: the server honours Range.
    EXPECT_EQ(fetch("/page"), (LinkMetadata{text("Loopback page"), {}, {}, {}}));
    // A plain 200 gives the same title as the ranged answer.
    EXPECT_EQ(fetch("/whole"), (LinkMetadata{text("Loopback page"), {}, {}, {}}));
    // A 404 gives nothing, even though its body is a valid page.
    EXPECT_EQ(fetch("/missing"), std::nullopt);
    // An empty 200 body gives nothing, rather than an empty record.
    EXPECT_EQ(fetch("/empty"), std::nullopt);
    // The two high bytes are read in the declared charset, not as UTF-8.
    EXPECT_EQ(fetch("/latin1"), (LinkMetadata{QStringLiteral("Caf\u00e9 \u00ff"), {}, {}, {}}));
}

TEST_F(LinkPageFetchTest, ThePageIsReadInItsCharset)
{
    // Each case pairs raw body bytes and a content type with the title expected after decoding.
    const struct {
        const char *path;
        const char *contentType;
        QByteArray body;
        const char16_t *title;
    } cases[] = {
        // Latin-1 labels read as Windows-1252, as browsers do.
        {"/header", "text/html; charset=\"ISO-8859-1\"", "<title>Caf\xe9 \x93q\x94</title>",
         u"Caf\u00e9 \u201cq\u201d"},
        {"/meta", "text/html", "<meta charset=windows-1251><title>\xcf\xf0\xe8\xe2\xe5\xf2</title>",
         u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"/equiv", "text/html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"><title>\x93\xfa\x96\x7b</title>",
         u"\u65e5\u672c"},
        // The header wins over the meta tag, a byte order mark over both.
        {"/both", "text/html; charset=utf-8", "<meta charset=iso-8859-1><title>\xc3\xa9</title>", u"\u00e9"},
        {"/bom", "text/html; charset=iso-8859-1", "\xef\xbb\xbf<title>\xc3\xa9</title>", u"\u00e9"},
        // Nothing declared, or a charset nobody knows: UTF-8, bad bytes replaced.
        {"/plain", "text/html", "<title>\xc3\xa9 \xff</title>", u"\u00e9 \ufffd"},
        {"/unknown", "text/html; charset=x-no-such", "<title>\xc3\xa9</title>", u"\u00e9"},
    };
    // The routes capture each case by reference into the array, which outlives the fetches.
    for (const auto &c : cases) {
        server.server().Get(c.path, [&c](const httplib::Request &, httplib::Response &response) {
            response.set_content(c.body.toStdString(), c.contentType);
        });
    }
    for (const auto &c : cases)
        EXPECT_EQ(fetch(c.path), (LinkMetadata{QString::fromUtf16(c.title), {}, {}, {}})) << c.path;
}

TEST_F(LinkPageFetchTest, RequestHeadersOnEveryHopAndNoCookies)
{
    server.server().Get("/start", [](const httplib::Request &, httplib::Response &response) {
        // The cookie set on the first hop must not come back on the second.
        response.set_header("Set-Cookie", "tracker=1; Path=/");
        response.set_redirect("/articles/story", 301);
    });
    server.server().Get("/articles/story", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(
            R"(<meta property="og:title" content="Story"><meta property="og:image" content="img/cover.png">)",
            "text/html");
    });
    // The redirect makes two requests, and the relative image path is resolved against the final
    // address.
    const std::optional<LinkMetadata> metadata = fetch("/start");
    ASSERT_TRUE(metadata);
    // Relative to the final address, after the redirect.
    EXPECT_EQ(metadata->imageURL, text("http://pages.quorin.test/articles/img/cover.png"));

    const std::vector<testing::RecordedRequest> hops = server.requests();
    ASSERT_EQ(hops.size(), 2u);
    for (const testing::RecordedRequest &hop : hops) {
        EXPECT_EQ(hop.method, "GET");
        EXPECT_EQ(hop.header("User-Agent"), "Quorin/1.0 (+link-preview)");
        EXPECT_EQ(hop.header("Accept"), "text/html,application/xhtml+xml");
        // Asks for bytes 0 through 1572863, that is the first 1572864 bytes, the same 1.5 MiB cap
        // the size test checks.
        EXPECT_EQ(hop.header("Range"), "bytes=0-1572863");
        // Checked on both hops, including the one after the first answer set a cookie.
        EXPECT_FALSE(hop.hasHeader("Cookie"));
    }
}

TEST_F(LinkPageFetchTest, RedirectsToRefusedHostsOrTooManyGiveNothing)
{
    server.server().Get("/to-localhost", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("http://localhost/page", 302);
    });
    server.server().Get("/to-printer", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("http://printer.local/page", 307);
    });
    server.server().Get("/to-private", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("http://192.168.1.1/page", 302);
    });
    server.server().Get(R"(/hop/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
        const int hop = std::stoi(request.matches[1]);
        // /hop/N answers with N redirects in a row before the page, so /hop/10 takes ten
        // redirects.
        if (hop > 0)
            response.set_redirect("/hop/" + std::to_string(hop - 1), 302);
        else
            response.set_content(titled, "text/html");
    });
    other.server().Get("/page", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(titled, "text/html");
    });
    // The second server is started so that a followed redirect would connect and be counted.
    other.start();
    EXPECT_EQ(fetch("/to-localhost"), std::nullopt);
    EXPECT_EQ(fetch("/to-printer"), std::nullopt);
    EXPECT_EQ(fetch("/to-private"), std::nullopt);
    // None of the refused redirects reached the second server.
    EXPECT_EQ(other.requestCount(), 0);
    // Ten redirects are followed and eleven are one too many, so the limit is ten.
    EXPECT_TRUE(fetch("/hop/10"));
    EXPECT_EQ(fetch("/hop/11"), std::nullopt);
}

TEST_F(LinkPageFetchTest, TheCapHoldsWhenTheServerIgnoresRange)
{
    // The body limit in bytes, 1.5 MiB, one more than the last byte named in the Range header.
    constexpr size_t cap = 1572864;
    const std::string head = "<title>Big</title>";
    server.server().Get("/exact", [&head](const httplib::Request &, httplib::Response &response) {
        // The server sends the whole body regardless of Range, so only the client's own count
        // keeps the cap. Exactly cap bytes parse, and one more byte gives nothing.
        testing::sendIgnoringRange(response, head + std::string(cap - head.size(), ' '));
    });
    server.server().Get("/over", [&head](const httplib::Request &, httplib::Response &response) {
        testing::sendIgnoringRange(response, head + std::string(cap + 1 - head.size(), ' '));
    });
    std::atomic<qint64> written{0};
    // Keeps writing 64 KiB chunks and counts every byte sent.
    server.server().Get("/endless", [this, &written](const httplib::Request &, httplib::Response &response) {
        server.sendEndlessly(response, written, "text/html", "<title>Endless</title>" + std::string(65536, ' '));
    });
    EXPECT_EQ(fetch("/exact"), (LinkMetadata{text("Big"), {}, {}, {}}));
    EXPECT_EQ(fetch("/over"), std::nullopt);
    // With a 60 second deadline, the written count below shows the client stopped reading long
    // before 64 MiB.
    EXPECT_EQ(fetch("/endless", 60s), std::nullopt);
    // Waits until the endless handler has finished, so the byte count is final.
    EXPECT_TRUE(server.waitForEndlessAnswers());
    // 64 << 20 is 64 MiB.
    EXPECT_LT(written.load(), 64 << 20);
}

TEST_F(LinkPageFetchTest, ASlowPageGivesNothingAtTheDeadline)
{
    server.server().Get(
        "/slow", [this](const httplib::Request &, httplib::Response &response) { server.sendSlowly(response, 100ms); });
    // Pieces every 100 ms keep data arriving, yet with a 700 ms deadline the fetch still gives
    // nothing.
    EXPECT_EQ(fetch("/slow", 700ms), std::nullopt);
}

TEST_F(LinkPageFetchTest, OnlyPublicAddressesAreFetched)
{
    // Started here because fetch() is not used; setting the flag keeps it in step with the server.
    server.start();
    started = true;
    // This fetcher maps localhost and the loopback address to the live server, so only refusal
    // keeps the request count at zero.
    const HttpFetcher fetcher(testing::loopbackSeam(
        {{QStringLiteral("localhost:80"), server.endpoint()}, {QStringLiteral("127.0.0.1:80"), server.endpoint()}}));
    EXPECT_EQ(fetchLinkPageMetadata(fetcher, QUrl(QStringLiteral("http://localhost/page"))), std::nullopt);
    // A shortened form of the loopback address is refused too.
    EXPECT_EQ(fetchLinkPageMetadata(fetcher, QUrl(QStringLiteral("http://127.1/page"))), std::nullopt);
    // A non-HTTP scheme is refused, even for the host that other tests reach.
    EXPECT_EQ(fetchLinkPageMetadata(fetcher, QUrl(QStringLiteral("ftp://pages.quorin.test/page"))), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace quorin
