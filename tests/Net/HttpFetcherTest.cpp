#include "Net/HttpFetcher.h"

#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

#include <future>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::ConnectionCounter;
using testing::LoopbackHttpServer;

const std::vector<std::pair<QByteArray, QByteArray>> pageHeaders{
    {"User-Agent", "Quorin/1.0 (+link-preview)"},
    {"Accept", "text/html,application/xhtml+xml"},
    {"Range", "bytes=0-1572863"},
};

HttpRequest request(const QString &url, qint64 cap = 1 << 20, std::chrono::milliseconds deadline = 60s)
{
    return HttpRequest{QUrl(url), QList(pageHeaders.begin(), pageHeaders.end()), cap, deadline,
                       [](const QUrl &) { return true; }};
}

const HttpResponse &response(const HttpResult &result)
{
    static const HttpResponse none;
    const auto *found = std::get_if<HttpResponse>(&result);
    EXPECT_TRUE(found) << "failed with " << int(std::get<HttpFailure>(result));
    return found ? *found : none;
}

std::optional<HttpFailure> failure(const HttpResult &result)
{
    const auto *found = std::get_if<HttpFailure>(&result);
    return found ? std::optional(*found) : std::nullopt;
}

class HttpFetcherTest : public ::testing::Test {
protected:
    HttpTestSeam seam() { return testing::loopbackSeam({{QStringLiteral("pages.quorin.test:80"), server.endpoint()}}); }

    LoopbackHttpServer server;
};

TEST_F(HttpFetcherTest, FollowsRedirectsWithTheSameHeadersAndReportsTheFinalAddress)
{
    server.server().Get("/start", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("Set-Cookie", "session=1; Path=/");
        response.set_redirect("/moved/here?x=1", 302);
    });
    server.server().Get("/moved/here", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("http://pages.quorin.test/final", 308);
    });
    server.server().Get("/final", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("Cache-Control", "public");
        response.set_header("Cache-Control", "max-age=60");
        response.set_header("ETag", "\"v1\"");
        response.set_content("<p>done</p>", "text/html; charset=utf-8");
    });
    server.start();
    const HttpFetcher fetcher(seam());

    const HttpResult result = fetcher.fetch(request(QStringLiteral("http://user:secret@pages.quorin.test/start")));
    EXPECT_EQ(response(result).status, 206); // the server honours Range
    EXPECT_EQ(response(result).url, QUrl(QStringLiteral("http://pages.quorin.test/final")));
    EXPECT_EQ(response(result).body, QByteArray("<p>done</p>"));
    EXPECT_EQ(response(result).mimeType(), QByteArray("text/html"));
    // The headers are the final hop's, a repeated one joined.
    EXPECT_EQ(response(result).header("cache-control"), QByteArray("public, max-age=60"));
    EXPECT_EQ(response(result).header("ETag"), QByteArray("\"v1\""));
    EXPECT_EQ(response(result).header("Set-Cookie"), std::nullopt);
    EXPECT_EQ(response(result).header("Location"), std::nullopt);

    const std::vector<testing::RecordedRequest> hops = server.requests();
    ASSERT_EQ(hops.size(), 3u);
    EXPECT_EQ(hops[1].path, "/moved/here");
    for (const testing::RecordedRequest &hop : hops) {
        EXPECT_EQ(hop.method, "GET");
        EXPECT_EQ(hop.header("User-Agent"), "Quorin/1.0 (+link-preview)");
        EXPECT_EQ(hop.header("Accept"), "text/html,application/xhtml+xml");
        EXPECT_EQ(hop.header("Range"), "bytes=0-1572863");
        EXPECT_FALSE(hop.hasHeader("Cookie"));
        EXPECT_FALSE(hop.hasHeader("Authorization"));
        EXPECT_FALSE(hop.hasHeader("Accept-Encoding"));
    }
}

TEST_F(HttpFetcherTest, ARefusedRedirectIsTheFinalResponse)
{
    server.server().Get("/start", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("http://printer.local/admin", 301);
    });
    HttpRequest refusing = request(QStringLiteral("http://pages.quorin.test/start"));
    QList<QUrl> asked;
    refusing.followsRedirectTo = [&asked](const QUrl &url) {
        asked << url;
        return false;
    };
    server.start();
    const HttpResult result = HttpFetcher(seam()).fetch(refusing);
    EXPECT_EQ(response(result).status, 301);
    EXPECT_EQ(response(result).url, QUrl(QStringLiteral("http://pages.quorin.test/start")));
    EXPECT_EQ(asked, QList{QUrl(QStringLiteral("http://printer.local/admin"))});
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpFetcherTest, TenRedirectsAreFollowedAndAnEleventhFails)
{
    server.server().Get(R"(/hop/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
        const int hop = std::stoi(request.matches[1]);
        if (hop > 0)
            response.set_redirect("/hop/" + std::to_string(hop - 1), 307);
        else
            response.set_content("end", "text/html");
    });
    server.start();
    const HttpFetcher fetcher(seam());
    EXPECT_EQ(response(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/hop/10")))).body,
              QByteArray("end"));
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/hop/11")))),
              HttpFailure::tooManyRedirects);
}

TEST_F(HttpFetcherTest, TheCapCountsBytesAsTheyArrive)
{
    constexpr qint64 cap = 100000;
    server.server().Get("/exact", [](const httplib::Request &, httplib::Response &response) {
        testing::sendIgnoringRange(response, std::string(cap, 'a'));
    });
    server.server().Get("/over", [](const httplib::Request &, httplib::Response &response) {
        testing::sendIgnoringRange(response, std::string(cap + 1, 'a'));
    });
    std::atomic<qint64> written{0};
    server.server().Get("/endless", [this, &written](const httplib::Request &, httplib::Response &response) {
        server.sendEndlessly(response, written);
    });
    server.start();
    const HttpFetcher fetcher(seam());

    EXPECT_EQ(response(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/exact"), cap))).body.size(), cap);
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/over"), cap))),
              HttpFailure::tooLarge);
    // A body without end: the fetch stops at the cap, long before its
    // one-minute deadline, and the server's writes stop soon after.
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/endless"), cap, 60s))),
              HttpFailure::tooLarge);
    EXPECT_TRUE(server.waitForEndlessAnswers());
    EXPECT_LT(written.load(), 64 << 20);
}

TEST_F(HttpFetcherTest, OneDeadlineForTheWholeFetch)
{
    server.server().Get(
        "/slow", [this](const httplib::Request &, httplib::Response &response) { server.sendSlowly(response, 100ms); });
    HttpTestSeam shortDeadline = seam();
    shortDeadline.deadline = 500ms;
    server.start();
    EXPECT_EQ(failure(HttpFetcher(shortDeadline).fetch(request(QStringLiteral("http://pages.quorin.test/slow")))),
              HttpFailure::deadlineExceeded);
}

TEST_F(HttpFetcherTest, StoppingEndsAFetchInFlightAndEveryLaterOne)
{
    server.server().Get(
        "/held", [this](const httplib::Request &, httplib::Response &response) { server.sendSlowly(response, 50ms); });
    server.start();
    HttpFetcher fetcher(seam());
    std::future<HttpResult> inFlight = std::async(std::launch::async, [&fetcher] {
        return fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/held"), 1 << 20, 600s));
    });
    server.waitForRequests(1);
    fetcher.stop();
    EXPECT_EQ(failure(inFlight.get()), HttpFailure::stopped);
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/held")))), HttpFailure::stopped);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpFetcherTest, ShutdownDropsWaitingPoolWorkAndWaitsForTheRest)
{
    server.server().Get(
        "/held", [this](const httplib::Request &, httplib::Response &response) { server.sendSlowly(response, 50ms); });
    server.start();
    HttpFetcher fetcher(seam());
    std::atomic_int started{0};
    QList<QFuture<HttpResult>> work;
    for (int i = 0; i < 10; ++i) {
        work << QtConcurrent::run(fetcher.pool(), [&fetcher, &started] {
            started.fetch_add(1);
            return fetcher.fetch(request(QStringLiteral("http://pages.quorin.test/held"), 1 << 20, 600s));
        });
    }
    server.waitForRequests(1);
    fetcher.shutdown();
    EXPECT_LT(started.load(), 10);
    EXPECT_EQ(fetcher.pool()->activeThreadCount(), 0);
}

TEST_F(HttpFetcherTest, NamesOutsideTheSeamAndOtherSchemesFailWithoutAConnection)
{
    server.start();
    const HttpFetcher fetcher(seam());
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("http://elsewhere.quorin.test/")))),
              HttpFailure::unknownHost);
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("http://pages.quorin.test:8080/")))),
              HttpFailure::unknownHost);
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("ftp://pages.quorin.test/")))), HttpFailure::invalidAddress);
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("file:///etc/hostname")))), HttpFailure::invalidAddress);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpFetcherTest, ThePeerIsCheckedAtConnectTimeOnEveryHop)
{
    const ConnectionCounter local;
    // The program's own rule refuses every loopback peer.
    HttpTestSeam programRule = testing::loopbackSeam({{QStringLiteral("pages.quorin.test:80"), local.endpoint()}});
    programRule.acceptsPeer = nullptr;
    EXPECT_EQ(failure(HttpFetcher(programRule).fetch(request(QStringLiteral("http://pages.quorin.test/")))),
              HttpFailure::refusedPeer);

    // A first hop that is allowed redirects to a name on a refused address.
    const ConnectionCounter second("127.0.0.2");
    server.server().Get("/start", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("http://other.quorin.test/", 302);
    });
    const HttpTestSeam twoHosts = testing::loopbackSeam({{QStringLiteral("pages.quorin.test:80"), server.endpoint()},
                                                         {QStringLiteral("other.quorin.test:80"), second.endpoint()}});
    server.start();
    EXPECT_EQ(failure(HttpFetcher(twoHosts).fetch(request(QStringLiteral("http://pages.quorin.test/start")))),
              HttpFailure::refusedPeer);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(local.connections(), 0);
    EXPECT_EQ(second.connections(), 0);
}

TEST_F(HttpFetcherTest, NoProxyIsTakenFromTheEnvironment)
{
    const ConnectionCounter proxy;
    const testing::ScopedEnvironment httpProxy("http_proxy", QStringLiteral("http://%1").arg(proxy.endpoint()));
    const testing::ScopedEnvironment allProxy("ALL_PROXY", QStringLiteral("http://%1").arg(proxy.endpoint()));
    server.server().Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("direct", "text/html");
    });
    server.start();
    EXPECT_EQ(response(HttpFetcher(seam()).fetch(request(QStringLiteral("http://pages.quorin.test/")))).body,
              QByteArray("direct"));
    EXPECT_EQ(proxy.connections(), 0);
}

TEST(HttpFetcherTls, TheServerCertificateMustChainToATrustedAuthority)
{
    LoopbackHttpServer trusted("127.0.0.1", LoopbackHttpServer::Tls::authority);
    LoopbackHttpServer stranger("127.0.0.1", LoopbackHttpServer::Tls::stranger);
    for (LoopbackHttpServer *server : {&trusted, &stranger}) {
        server->server().Get("/", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("secure", "text/html");
        });
        server->start();
    }
    HttpTestSeam seam = testing::loopbackSeam({{QStringLiteral("secure.quorin.test:443"), trusted.endpoint()},
                                               {QStringLiteral("stranger.quorin.test:443"), stranger.endpoint()},
                                               {QStringLiteral("misnamed.example:443"), trusted.endpoint()}});
    seam.extraCaCertificate = testing::TestCertificates::shared().authorityPem;
    const HttpFetcher fetcher(seam);
    EXPECT_EQ(response(fetcher.fetch(request(QStringLiteral("https://secure.quorin.test/")))).body,
              QByteArray("secure"));
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("https://stranger.quorin.test/")))), HttpFailure::transport);
    EXPECT_EQ(failure(fetcher.fetch(request(QStringLiteral("https://misnamed.example/")))), HttpFailure::transport);
    EXPECT_EQ(stranger.requestCount(), 0);
}

} // namespace
} // namespace quorin
