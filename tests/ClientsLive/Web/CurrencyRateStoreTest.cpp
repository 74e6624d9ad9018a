/*
 * Tests CurrencyRateStore, which answers from a JSON cache file while its snapshot is less than a
 * day old and otherwise asks a fetch function. It also tests the reply decoder and the HTTPS fetch
 * beneath the store. The fixture pairs a ManualClock with a FakeFetch that answers with a EUR
 * snapshot stamped at the clock's current time, so a fetched result can be told apart by its
 * fetchedAt. LatestRatesFetchTest sends real requests to a loopback TLS server whose handler picks
 * an answer by a shared counter.
 */
#include "ClientsLive/Web/CurrencyRateStore.h"

#include "ClientsLive/Web/WebTestSupport.h"
#include "Core/ManualClock.h"
#include "Net/HttpFetcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakeFetch;

// Builds a one-rate EUR snapshot; comparing whole snapshots also compares isStale, which defaults
// to false.
CurrencyRateSnapshot snapshot(const QDateTime &fetchedAt, bool isStale = false)
{
    return CurrencyRateSnapshot{fetchedAt, QStringLiteral("EUR"), {{QStringLiteral("USD"), 1.08}}, isStale};
}

class CurrencyRateStoreTest : public ::testing::Test {
protected:
    CurrencyRateStoreTest()
    {
        // Every fetch succeeds by default with a snapshot stamped at the clock's now, so an answer
        // equal to snapshot(now) means a fetch happened.
        fetch.answer = [this](const QUrl &) { return std::optional(snapshot(clock->now())); };
    }

    CurrencyRateStore makeStore()
    {
        // The store's fetch takes no URL, so the fake is called with an empty one.
        return CurrencyRateStore(file, clock, [f = fetch.function()] { return f(QUrl()); });
    }
    void writeCache(const CurrencyRateSnapshot &cached)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        // The file's modification time is always the clock's now, so freshness in these tests is
        // decided by the fetchedAt inside the JSON, not by the file's age.
        testing::writeFileAt(file, cached.toJson().value(), clock->now());
    }

    QTemporaryDir root;
    const QString file = QDir(root.path()).filePath(QStringLiteral("Quorin/exchange-rates.json"));
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeFetch<CurrencyRateSnapshot> fetch;
};

TEST_F(CurrencyRateStoreTest, ASnapshotIsFreshForADay)
{
    const QDateTime now = clock->now();
    struct Case {
        QDateTime fetchedAt;
        bool fresh;
    };
    // The day is exclusive: 86399 s old is still fresh and exactly 86400 s is not; a fetchedAt in
    // the future also counts as not fresh.
    const Case cases[] = {
        {now.addSecs(-23 * 3600), true},  {now.addSecs(-86399), true}, {now.addSecs(-86400), false},
        {now.addSecs(-25 * 3600), false}, {now.addSecs(60), false}, // the clock was set back
    };
    for (const Case &c : cases) {
        writeCache(snapshot(c.fetchedAt));
        const qsizetype before = fetch.count();
        const std::optional<CurrencyRateSnapshot> loaded = makeStore().load();
        // A fresh cache is handed back as written; otherwise the fetched snapshot stamped now
        // replaces it.
        EXPECT_EQ(loaded, snapshot(c.fresh ? c.fetchedAt : now)) << c.fetchedAt.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(fetch.count() - before, c.fresh ? 0 : 1);
    }
}

TEST_F(CurrencyRateStoreTest, AnOldSnapshotIsHandedOutStaleWhileTheNetworkIsDown)
{
    fetch.answer = [](const QUrl &) { return std::nullopt; };
    const QDateTime twoDaysAgo = clock->now().addDays(-2);
    writeCache(snapshot(twoDaysAgo));
    CurrencyRateStore store = makeStore();
    // With the fetch failing, the expired cache still answers, marked stale.
    EXPECT_EQ(store.load(), snapshot(twoDaysAgo, true));
    // A failed fetch is not repeated for 300 s: at 299 s the store answers from what it has
    // without asking, and at 300 s it asks again.
    clock->advance(299s);
    EXPECT_EQ(store.load(), snapshot(twoDaysAgo, true));
    EXPECT_EQ(fetch.count(), 1);
    clock->advance(1s);
    EXPECT_EQ(store.load(), snapshot(twoDaysAgo, true));
    EXPECT_EQ(fetch.count(), 2);

    // A later success replaces it, fresh, and is saved.
    fetch.answer = [this](const QUrl &) { return std::optional(snapshot(clock->now(), true)); };
    clock->advance(300s);
    // The fetched snapshot carries isStale true, yet the store hands it out with isStale false.
    EXPECT_EQ(store.load(), snapshot(clock->now()));
    // A second store answers from disk without a fetch, which shows the new snapshot was saved.
    EXPECT_EQ(makeStore().load(), snapshot(clock->now()));
    EXPECT_EQ(fetch.count(), 3);
}

TEST_F(CurrencyRateStoreTest, NothingAtAllIsRetriedAfterFiveMinutes)
{
    fetch.answer = [](const QUrl &) { return std::nullopt; };
    CurrencyRateStore store = makeStore();
    // With no cache and no network the answer is nullopt, and the same 300 s pause holds before
    // the next fetch.
    EXPECT_EQ(store.load(), std::nullopt);
    clock->advance(299s);
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_EQ(fetch.count(), 1);
    clock->advance(1s);
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_EQ(fetch.count(), 2);
}

TEST_F(CurrencyRateStoreTest, TheCacheFileIsReadAsWritten)
{
    // "fetchedAt" counts seconds from 2001-01-01 00:00 UTC, not from 1970.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    testing::writeFileAt(
        file, QByteArray(R"({"base":"EUR","fetchedAt":789000000.5,"isStale":true,"rates":{"USD":1.5,"JPY":160}})"),
        clock->now());
    // 789000000.5 seconds after 2001-01-01 00:00 UTC is this instant, half second included; the
    // clock is set an hour later, so the cache is fresh and no fetch is made.
    const QDateTime written = QDateTime::fromString(QStringLiteral("2026-01-01T22:40:00.500Z"), Qt::ISODateWithMs);
    clock->setNow(written.addSecs(3600));
    const std::optional<CurrencyRateSnapshot> loaded = makeStore().load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fetchedAt, written);
    EXPECT_FALSE(loaded->isStale); // a stored flag reads back false
    EXPECT_EQ(loaded->rates.value(QStringLiteral("JPY")), 160.0);
    EXPECT_EQ(fetch.count(), 0);
}

TEST_F(CurrencyRateStoreTest, UnusableCacheFilesAreNoCandidate)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    // Each file fails one way: an empty base, empty rates, a fetchedAt that is not a number, or
    // text that is not JSON. The fetch fails too, so only a usable cache could give a non-empty
    // answer.
    for (const char *contents :
         {R"({"base":"","fetchedAt":789000000,"isStale":false,"rates":{"USD":1}})",
          R"({"base":"EUR","fetchedAt":789000000,"isStale":false,"rates":{}})",
          R"({"base":"EUR","fetchedAt":"today","isStale":false,"rates":{"USD":1}})", "not json"}) {
        testing::writeFileAt(file, QByteArray(contents), clock->now());
        fetch.answer = [](const QUrl &) { return std::nullopt; };
        EXPECT_EQ(makeStore().load(), std::nullopt) << contents;
    }
}

TEST_F(CurrencyRateStoreTest, SavedPrivatelyInItsJsonForm)
{
    EXPECT_TRUE(makeStore().load());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved bytes are exactly toJson() of the fetched snapshot.
    EXPECT_EQ(saved.readAll(), snapshot(clock->now()).toJson().value());
    // Neither group nor others may read the file, nor enter its folder (the execute bit on a
    // directory).
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(QFileInfo(QFileInfo(file).absolutePath()).permissions() & (QFileDevice::ExeGroup | QFileDevice::ExeOther),
              0);
}

TEST_F(CurrencyRateStoreTest, ALoadDuringAFetchDoesNotFetchAgain)
{
    const QDateTime twoDaysAgo = clock->now().addDays(-2);
    writeCache(snapshot(twoDaysAgo));
    CurrencyRateStore store = makeStore();
    // hold() blocks the fake fetch until release(); waitForCalls(1) makes sure the background load
    // is inside it before the second load starts.
    fetch.hold();
    std::future<std::optional<CurrencyRateSnapshot>> first =
        std::async(std::launch::async, [&store] { return store.load(); });
    fetch.waitForCalls(1);
    // A load while the fetch is held returns the old cache marked stale and starts no second
    // fetch; if it waited for the held fetch, the test would never reach release().
    EXPECT_EQ(store.load(), snapshot(twoDaysAgo, true));
    fetch.release();
    // Only the held fetch ran, and its result goes to the load that started it.
    EXPECT_EQ(first.get(), snapshot(clock->now()));
    EXPECT_EQ(fetch.count(), 1);
}

TEST(LatestRatesReply, DecodesBaseAndRatesOnly)
{
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    // The reply's amount and date are dropped; fetchedAt is the time passed in.
    const std::optional<CurrencyRateSnapshot> decoded = decodeLatestRates(
        QByteArray(R"({"amount":1.0,"base":"EUR","date":"2026-02-27","rates":{"USD":1.08,"JPY":161}})"), at);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded,
              (CurrencyRateSnapshot{
                  at, QStringLiteral("EUR"), {{QStringLiteral("USD"), 1.08}, {QStringLiteral("JPY"), 161.0}}, false}));
    // Refused replies: empty rates, empty base, a base that is not a string, no base, no rates,
    // rates as an array, a rate given as a string or null, a top-level array, truncated JSON and
    // an empty body.
    for (const char *reply :
         {R"({"base":"EUR","rates":{}})", R"({"base":"","rates":{"USD":1}})", R"({"base":1,"rates":{"USD":1}})",
          R"({"rates":{"USD":1}})", R"({"base":"EUR"})", R"({"base":"EUR","rates":[1]})",
          R"({"base":"EUR","rates":{"USD":"1.08"}})", R"({"base":"EUR","rates":{"USD":null}})",
          R"([{"base":"EUR","rates":{"USD":1}}])", R"({"base":"EUR","rates":{"USD":1})", ""})
        EXPECT_EQ(decodeLatestRates(QByteArray(reply), at), std::nullopt) << reply;
}

class LatestRatesFetchTest : public ::testing::Test {
protected:
    std::optional<CurrencyRateSnapshot> fetch()
    {
        // The server starts on the first fetch, after the test has registered its handler.
        if (!started) {
            server.start();
            started = true;
        }
        // The seam sends rates.quorin.test:443 to the loopback server, and the extra CA lets the
        // test authority's certificate pass the TLS checks.
        HttpTestSeam seam = testing::loopbackSeam({{QStringLiteral("rates.quorin.test:443"), server.endpoint()}});
        seam.extraCaCertificate = testing::TestCertificates::shared().authorityPem;
        seam.deadline = 60s; // a fetch that reads an endless body to its end meets the test's timeout
        return fetchLatestRates(HttpFetcher(seam), QUrl(QStringLiteral("https://rates.quorin.test")), clock);
    }

    testing::LoopbackHttpServer server{"127.0.0.1", testing::LoopbackHttpServer::Tls::authority};
    bool started = false;
    ManualClock clock;
};

TEST_F(LatestRatesFetchTest, AnswersWithinTheCapAndStampedByTheClock)
{
    const std::string reply = R"({"amount":1.0,"base":"EUR","date":"2026-02-27","rates":{"USD":1.08}})";
    std::atomic<int> answer{0};
    std::atomic<qint64> written{0};
    server.server().Get("/latest", [&](const httplib::Request &, httplib::Response &response) {
        switch (answer.load()) {
        case 0:
            // The body is padded with spaces to exactly 524288 bytes and is still valid JSON, so
            // it is accepted; case 1 is one byte longer and must be refused.
            testing::sendIgnoringRange(response, reply + std::string(524288 - reply.size(), ' '), "application/json");
            break;
        case 1:
            testing::sendIgnoringRange(response, reply + std::string(524289 - reply.size(), ' '), "application/json");
            break;
        case 2:
            // A 500 is refused even though its body is a valid reply.
            response.status = 500;
            response.set_content(reply, "application/json");
            break;
        case 3:
            response.set_content(R"({"base":"EUR","rates":{}})", "application/json");
            break;
        default:
            server.sendEndlessly(response, written, "application/json");
        }
    });
    const std::optional<CurrencyRateSnapshot> fetched = fetch();
    ASSERT_TRUE(fetched);
    // The fetch stamps the snapshot with the clock it was given, not with the reply's date.
    EXPECT_EQ(fetched->fetchedAt, clock.now());
    EXPECT_EQ(fetched->rates, (QMap<QString, double>{{QStringLiteral("USD"), 1.08}}));
    EXPECT_EQ(server.requests().front().path, "/latest");
    EXPECT_EQ(server.requests().front().header("User-Agent"), "Quorin");
    for (int i = 1; i <= 4; ++i) {
        answer.store(i);
        EXPECT_EQ(fetch(), std::nullopt) << i;
    }
    // The endless answer must end, and fewer than 64 MiB written shows the client gave up on it
    // well before that.
    EXPECT_TRUE(server.waitForEndlessAnswers());
    EXPECT_LT(written.load(), 64 << 20);
}

} // namespace
} // namespace quorin
