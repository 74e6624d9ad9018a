#include "ClientsLive/Web/FaviconStore.h"

#include "ClientsLive/Web/WebTestSupport.h"
#include "Core/ManualClock.h"
#include "Net/HttpFetcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakeFetch;

// The explicit length of 15 keeps the leading zero bytes, where the C-string constructor would
// stop at the first one.
const QByteArray icon("\x00\x00\x01\x00 icon bytes", 15);

class FaviconStoreTest : public ::testing::Test {
protected:
    FaviconStoreTest()
    {
        fetch.answer = [](const QUrl &) { return std::optional(icon); };
    }

    FaviconStore makeStore(qint64 memoryBytes = FaviconStore::memoryBudget)
    {
        return FaviconStore(folder, clock, fetch.function(), memoryBytes);
    }
    // Uses the store's own naming, so tests can place or inspect the file for a host.
    QString cacheFile(const QString &host) const { return QDir(folder).filePath(FaviconStore::cacheFileName(host)); }

    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("Favicons"));
    // Starts 60 s ahead of real time, so files written at the current time are already in the
    // past.
    const std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc().addSecs(60));
    FakeFetch<QByteArray> fetch;
};

TEST_F(FaviconStoreTest, OneHostWhateverItsSpacingAndCase)
{
    FaviconStore store = makeStore();
    // Surrounding whitespace and case are dropped, so both calls name one host: one fetch, one
    // file.
    EXPECT_EQ(store.favicon(QStringLiteral("  Example.COM\n")), icon);
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), icon);
    EXPECT_EQ(fetch.asked(), QList{QUrl(QStringLiteral("https://example.com/favicon.ico"))});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("example.com.ico")});
    // A host that is empty after trimming gives nullopt.
    EXPECT_EQ(store.favicon(QStringLiteral(" \t")), std::nullopt);
    // A later run reads the file.
    EXPECT_EQ(makeStore().favicon(QStringLiteral("EXAMPLE.com")), icon);
    EXPECT_EQ(fetch.count(), 1);
}

TEST_F(FaviconStoreTest, CacheFileNames)
{
    // The port colon, space, slashes and @ become underscores, and non-ASCII letters are kept. An
    // emoji outside the Basic Multilingual Plane, two UTF-16 units, becomes a single underscore,
    // and .. stays, giving ...ico.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"example.com", u"example.com.ico"},
        {u"example.com:8080", u"example.com_8080.ico"},
        {u"sub-domain.example.co.uk", u"sub-domain.example.co.uk.ico"},
        {u"bücher.example", u"bücher.example.ico"},
        {u"例え.テスト", u"例え.テスト.ico"},
        {u"a b/c\\d@e", u"a_b_c_d_e.ico"},
        {u"..", u"...ico"},
        {u"x\U0001F600y", u"x_y.ico"},
    };
    for (const auto &[host, name] : cases)
        EXPECT_EQ(FaviconStore::cacheFileName(QString::fromUtf16(host)), QString::fromUtf16(name));
}

TEST_F(FaviconStoreTest, FilesAreFreshForSevenDays)
{
    const QDateTime now = clock->now();
    const QByteArray old("old icon");
    struct Case {
        QDateTime modified;
        bool fresh;
    };
    // Freshness here comes from the file's modification time: a file six days old is served, while
    // one eight days old or an hour in the future is fetched again.
    const Case cases[] = {{now.addDays(-6), true}, {now.addDays(-8), false}, {now.addSecs(3600), false}};
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Case &c : cases) {
        testing::writeFileAt(cacheFile(QStringLiteral("example.com")), old, c.modified);
        const qsizetype before = fetch.count();
        EXPECT_EQ(makeStore().favicon(QStringLiteral("example.com")), c.fresh ? old : icon);
        EXPECT_EQ(fetch.count() - before, c.fresh ? 0 : 1);
    }
}

TEST_F(FaviconStoreTest, AFailedHostIsNotAskedAgainNorReadFromDisk)
{
    fetch.answer = [](const QUrl &) { return std::nullopt; };
    FaviconStore store = makeStore();
    // The failure is remembered by this store.
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), std::nullopt);
    // A fresh file placed after the failure is not read.
    ASSERT_TRUE(QDir().mkpath(folder));
    testing::writeFileAt(cacheFile(QStringLiteral("example.com")), icon, clock->now().addSecs(-10));
    // The remembered failure wins over the fresh file: no read, no second fetch.
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), std::nullopt);
    EXPECT_EQ(fetch.count(), 1);
}

TEST_F(FaviconStoreTest, HostsWithoutAPublicAddressFailWithoutAFetch)
{
    FaviconStore store = makeStore();
    // Loopback, .local and private addresses, IPv6 loopback, and hosts containing a space, slash
    // or @ are refused before any fetch, on the first ask and the repeated one alike.
    for (const char *host : {"localhost", "printer.local", "10.0.0.1", "[::1]", "exa mple.com", "a/b", "user@host"}) {
        EXPECT_EQ(store.favicon(QString::fromUtf8(host)), std::nullopt) << host;
        EXPECT_EQ(store.favicon(QString::fromUtf8(host)), std::nullopt) << host;
    }
    EXPECT_EQ(fetch.count(), 0);
}

TEST_F(FaviconStoreTest, AnUnwritableFolderStillAnswersFromMemory)
{
    // A regular file stands where the folder would be.
    testing::writeFileAt(folder, QByteArray("in the way"), clock->now());
    FaviconStore store = makeStore();
    // The file can't be saved, yet the second call is served from memory without a second fetch.
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), icon);
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), icon);
    EXPECT_EQ(fetch.count(), 1);
}

TEST_F(FaviconStoreTest, MemoryIsBoundedAndEvictedIconsComeBackFromDisk)
{
    // 15 icon bytes + 64 + 2 × 12 (sizeof counts the terminating zero) = 103; a budget of 113
    // holds one entry but not two, since example.org costs the same.
    const qint64 oneIcon = icon.size() + 64 + 2 * qint64(sizeof("example.com"));
    FaviconStore store = makeStore(oneIcon + 10);
    EXPECT_TRUE(store.favicon(QStringLiteral("example.com")));
    EXPECT_TRUE(store.favicon(QStringLiteral("example.org"))); // pushes example.com out
    // The evicted icon comes back from its disk file: still two fetches, one per host.
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), icon);
    EXPECT_EQ(fetch.count(), 2);
}

TEST_F(FaviconStoreTest, AHostInMemoryIsServedWhileAnotherFetchWaits)
{
    FaviconStore store = makeStore();
    EXPECT_TRUE(store.favicon(QStringLiteral("example.com")));
    // hold() blocks the next fetch; waitForCalls(2) waits until the background call for
    // example.org is inside it, the first call having been example.com's fetch.
    fetch.hold();
    std::future<std::optional<QByteArray>> waiting =
        std::async(std::launch::async, [&store] { return store.favicon(QStringLiteral("example.org")); });
    fetch.waitForCalls(2);
    // The memory hit must not wait behind the held fetch, or the test would never reach release().
    EXPECT_EQ(store.favicon(QStringLiteral("example.com")), icon);
    fetch.release();
    EXPECT_EQ(waiting.get(), icon);
}

class FaviconFetchTest : public ::testing::Test {
protected:
    std::optional<QByteArray> fetch(const char *host)
    {
        if (!started) {
            server.start();
            started = true;
        }
        // Both the test host and localhost lead to the loopback server, so a request to either
        // would reach it and be counted.
        HttpTestSeam seam = testing::loopbackSeam({{QStringLiteral("icons.quorin.test:443"), server.endpoint()},
                                                   {QStringLiteral("localhost:443"), server.endpoint()}});
        seam.extraCaCertificate = testing::TestCertificates::shared().authorityPem;
        seam.deadline = 60s; // a fetch that reads an endless body to its end meets the test's timeout
        const HttpFetcher fetcher(seam);
        return fetchFavicon(fetcher, QUrl(QStringLiteral("https://%1/favicon.ico").arg(QString::fromUtf8(host))));
    }

    testing::LoopbackHttpServer server{"127.0.0.1", testing::LoopbackHttpServer::Tls::authority};
    bool started = false;
};

TEST_F(FaviconFetchTest, Exactly200AndAtMost512KiB)
{
    std::atomic<int> answer{0};
    std::atomic<qint64> written{0};
    server.server().Get("/favicon.ico",
                        [this, &answer, &written](const httplib::Request &, httplib::Response &response) {
                            switch (answer.load()) {
                            case 0:
                                // 524288 bytes (512 KiB) is accepted; case 1 is one byte more and
                                // is refused.
                                testing::sendIgnoringRange(response, std::string(524288, 'i'), "image/x-icon");
                                break;
                            case 1:
                                testing::sendIgnoringRange(response, std::string(524289, 'i'), "image/x-icon");
                                break;
                            case 2:
                                response.status = 404;
                                response.set_content("missing", "text/plain");
                                break;
                            case 3:
                                response.status = 200;
                                response.set_content("", "image/x-icon");
                                break;
                            case 4:
                                // Only status 200 with a body is accepted: a 404, an empty 200 and
                                // a 203 all fail.
                                response.status = 203;
                                response.set_content("icon", "image/x-icon");
                                break;
                            default:
                                server.sendEndlessly(response, written, "image/x-icon");
                            }
                        });
    EXPECT_EQ(fetch("icons.quorin.test"), QByteArray(524288, 'i'));
    EXPECT_EQ(server.requests().front().header("User-Agent"), "Quorin");
    for (int i = 1; i <= 5; ++i) {
        answer.store(i);
        EXPECT_EQ(fetch("icons.quorin.test"), std::nullopt) << i;
    }
    EXPECT_TRUE(server.waitForEndlessAnswers());
    EXPECT_LT(written.load(), 64 << 20);
}

TEST_F(FaviconFetchTest, RedirectsMustStayPublic)
{
    server.server().Get("/favicon.ico", [](const httplib::Request &, httplib::Response &response) {
        // Every answer redirects to localhost.
        response.set_redirect("https://localhost/favicon.ico", 301);
    });
    // The redirect target is not public, so it is not followed.
    EXPECT_EQ(fetch("icons.quorin.test"), std::nullopt);
    EXPECT_EQ(fetch("localhost"), std::nullopt);
    // Only the first request reaches the server: the redirect is never followed, and the direct
    // localhost fetch is never sent.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
} // namespace quorin
