/*
 * Tests LinkImageStore, which keeps a preview image per link in a memory cache bounded in bytes
 * and in an owner-only folder of files named by the SHA-256 of the link. It also keeps a bounded
 * set of remembered failures, and it fetches the image URL only when none of these answers. Disk
 * copies stay fresh for seven days by modification time, and stored bytes count only if
 * isValidLinkImage accepts them. The fixture fetch returns an 8×8 PNG. LinkImageFetchTest runs
 * fetchLinkImage over plain HTTP against a loopback server to check its size cap and request
 * headers.
 */
#include "ClientsLive/Web/LinkImageStore.h"

#include "ClientsLive/Web/WebTestSupport.h"
#include "Core/ManualClock.h"
#include "Net/HttpFetcher.h"
#include "support/ImageFixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakeFetch;

const QUrl link(QStringLiteral("https://news.example.com/story"));
const QUrl otherLink(QStringLiteral("https://blog.example.org/post"));
const QUrl imageURL(QStringLiteral("https://cdn.example.com/cover.png"));

// Encodes a size×size test image as PNG; sizes differ in bytes, so a result shows which copy
// answered.
QByteArray png(int size = 8)
{
    return testing::encoded(testing::halves(QSize(size, size)), "png");
}

class LinkImageStoreTest : public ::testing::Test {
protected:
    LinkImageStoreTest()
    {
        fetch.answer = [](const QUrl &) { return std::optional(png()); };
    }

    LinkImageStore makeStore(qint64 memoryBytes = LinkImageStore::memoryBudget,
                             qint64 failedBytes = LinkImageStore::failedBudget)
    {
        return LinkImageStore(folder, clock, fetch.function(), memoryBytes, failedBytes);
    }

    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("LinkImages"));
    // Ahead of the real time, so that files written now are already in the past.
    const std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc().addSecs(60));
    FakeFetch<QByteArray> fetch;
};

TEST_F(LinkImageStoreTest, FetchedOnceThenKeptInMemoryAndOnDisk)
{
    LinkImageStore store = makeStore();
    // The second call gives no image URL and is answered from memory; only one URL was ever
    // fetched.
    EXPECT_EQ(store.image(link, imageURL), png());
    EXPECT_EQ(store.image(link, std::nullopt), png());
    EXPECT_EQ(fetch.asked(), QList{imageURL});

    const QFileInfo file(store.cacheFile(link));
    // The file is named by the hex SHA-256 of the link's encoded form.
    EXPECT_EQ(
        file.fileName(),
        QStringLiteral("%1.image")
            .arg(QString::fromLatin1(QCryptographicHash::hash(link.toEncoded(), QCryptographicHash::Sha256).toHex())));
    // True when no group or other bit is set at all, whether read, write or execute.
    const auto ownerOnly = [](QFileDevice::Permissions permissions) {
        return !(permissions
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther
                    | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    };
    EXPECT_TRUE(ownerOnly(QFileInfo(folder).permissions()));
    EXPECT_TRUE(ownerOnly(file.permissions()));
    QFile written(file.filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png());

    // Another store over the same folder reads the disk copy.
    LinkImageStore later = makeStore();
    // A new store starts with empty memory, so this answer comes from the file.
    EXPECT_EQ(later.image(link, std::nullopt), png());
    EXPECT_EQ(fetch.count(), 1);
}

TEST_F(LinkImageStoreTest, OnlyPublicLinksAndImagesAreFetched)
{
    LinkImageStore store = makeStore();
    // A link on localhost is refused even with a public image URL. A public link with a private
    // image address is refused too, and with no image URL and nothing cached there is nothing to
    // fetch.
    EXPECT_EQ(store.image(QUrl(QStringLiteral("http://localhost/story")), imageURL), std::nullopt);
    EXPECT_EQ(store.image(link, QUrl(QStringLiteral("http://10.0.0.7/cover.png"))), std::nullopt);
    EXPECT_EQ(store.image(link, std::nullopt), std::nullopt);
    EXPECT_EQ(fetch.count(), 0);
}

TEST_F(LinkImageStoreTest, DiskCopiesAreFreshForSevenDays)
{
    const QDateTime now = clock->now();
    struct Case {
        QDateTime modified;
        bool fresh;
    };
    // 604799 s, one second under seven days, is fresh; exactly seven days or an hour in the future
    // is not.
    const Case cases[] = {
        {now.addSecs(-604799), true},
        {now.addSecs(-604800), false},
        {now.addSecs(3600), false},
    };
    for (const Case &c : cases) {
        // A new store for each case, so memory holds nothing from the case before.
        LinkImageStore store = makeStore();
        ASSERT_TRUE(QDir().mkpath(folder));
        // png(4) differs from the fetched png(), so the answer shows whether the disk copy or a
        // fetch served it.
        testing::writeFileAt(store.cacheFile(link), png(4), c.modified);
        const qsizetype before = fetch.count();
        EXPECT_EQ(store.image(link, imageURL), c.fresh ? png(4) : png());
        EXPECT_EQ(fetch.count() - before, c.fresh ? 0 : 1);
        // A stale copy was overwritten by the new image, never removed first.
        EXPECT_EQ(store.readDiskCache(store.cacheFile(link)), c.fresh ? png(4) : png());
    }
}

TEST_F(LinkImageStoreTest, AFailedLinkIsNotFetchedAgainUntilAnImageIsStored)
{
    fetch.answer = [](const QUrl &) { return std::nullopt; };
    LinkImageStore store = makeStore();
    EXPECT_EQ(store.image(link, imageURL), std::nullopt);
    // The failure is remembered: the second call makes no fetch.
    EXPECT_EQ(store.image(link, imageURL), std::nullopt);
    EXPECT_EQ(fetch.count(), 1);

    // Bytes that are no image are ignored; an image clears the failure.
    store.store(QByteArray("<html>not an image</html>"), link);
    // Neither the HTML nor the empty array passes the image check, so nothing is cached and the
    // failure stays.
    store.store(QByteArray(), link);
    EXPECT_EQ(store.cachedImage(link), std::nullopt);
    store.store(png(), link);
    // A valid image stored for the link clears the failure and answers without a fetch.
    EXPECT_EQ(store.image(link, imageURL), png());
    EXPECT_EQ(fetch.count(), 1);
}

TEST_F(LinkImageStoreTest, TwoLinksSharingAnImageGetTwoFiles)
{
    LinkImageStore store = makeStore();
    EXPECT_EQ(store.image(link, imageURL), png());
    EXPECT_EQ(store.image(otherLink, imageURL), png());
    // Files are keyed by link, not by image URL, so each link keeps its own copy.
    EXPECT_NE(store.cacheFile(link), store.cacheFile(otherLink));
    EXPECT_EQ(store.readDiskCache(store.cacheFile(link)), png());
    EXPECT_EQ(store.readDiskCache(store.cacheFile(otherLink)), png());
}

TEST_F(LinkImageStoreTest, MemoryIsBoundedAndEvictedImagesComeBackFromDisk)
{
    // The test's estimate of one entry's charge; a budget of two entries plus 100 bytes fits link
    // and otherLink but not a third entry as well.
    const qint64 oneImage = png().size() + 64 + link.toString().size() * 2;
    LinkImageStore store = makeStore(2 * oneImage + 100);
    const QUrl third(QStringLiteral("https://third.example.net/"));
    EXPECT_TRUE(store.image(link, imageURL));
    EXPECT_TRUE(store.image(otherLink, imageURL));
    EXPECT_TRUE(store.cachedImage(link)); // the other link is now the oldest
    // The third entry pushes out the least recently used one, otherLink.
    EXPECT_TRUE(store.image(third, imageURL));
    ASSERT_EQ(fetch.count(), 3);

    // Evicted from memory: its disk copy answers, and memory holds it again.
    EXPECT_EQ(store.image(otherLink, imageURL), png());
    // No new fetch: the disk copy answered.
    EXPECT_EQ(fetch.count(), 3);
}

// The link's metadata brings its image while a fetch of it is under way and
// failing: the failure must not hide the stored image once memory lets it go.
TEST_F(LinkImageStoreTest, AnImageStoredDuringAFailingFetchOutlivesItsEvictionFromMemory)
{
    const qint64 oneImage = png().size() + 64 + link.toString().size() * 2;
    LinkImageStore store = makeStore(oneImage + 100);
    // The fetch stores a valid image for the link while it runs, then reports failure.
    fetch.answer = [&](const QUrl &) {
        store.store(png(), link);
        return std::nullopt;
    };
    // The fetch itself failed, so this call returns nullopt even though an image has been stored.
    EXPECT_EQ(store.image(link, imageURL), std::nullopt);
    fetch.answer = [](const QUrl &) { return std::optional(png(9)); };
    EXPECT_EQ(store.image(otherLink, imageURL), png(9)); // pushes the first image out of memory
    // Answered from the disk copy without a third fetch, so the failure recorded after the store
    // does not hide the image.
    EXPECT_EQ(store.image(link, imageURL), png());
    EXPECT_EQ(fetch.count(), 2);
}

TEST_F(LinkImageStoreTest, AnEvictedFailureMayBeTriedOnceMore)
{
    fetch.answer = [](const QUrl &) { return std::nullopt; };
    // The failure budget fits one failure entry for otherLink, so recording that failure pushes
    // out the one for link.
    LinkImageStore store = makeStore(LinkImageStore::memoryBudget, 64 + otherLink.toString().size() * 2);
    EXPECT_EQ(store.image(link, imageURL), std::nullopt);
    EXPECT_EQ(store.image(otherLink, imageURL), std::nullopt); // pushes the first failure out
    EXPECT_EQ(store.image(otherLink, imageURL), std::nullopt);
    EXPECT_EQ(fetch.count(), 2);
    // The evicted failure is forgotten, so link is fetched once more.
    EXPECT_EQ(store.image(link, imageURL), std::nullopt);
    EXPECT_EQ(fetch.count(), 3);
}

TEST_F(LinkImageStoreTest, ALinkInMemoryIsServedWhileAnotherFetchWaits)
{
    LinkImageStore store = makeStore();
    EXPECT_TRUE(store.image(link, imageURL));
    fetch.hold();
    std::future<std::optional<QByteArray>> waiting =
        std::async(std::launch::async, [&store] { return store.image(otherLink, imageURL); });
    // Two calls: the earlier fetch for link and the held one for otherLink.
    fetch.waitForCalls(2);
    // The memory hit must not wait behind the held fetch, or release() would never be reached.
    EXPECT_EQ(store.image(link, std::nullopt), png());
    fetch.release();
    EXPECT_EQ(waiting.get(), png());
}

TEST_F(LinkImageStoreTest, TheDiskCacheIsOptional)
{
    // An empty folder path turns the disk cache off: images live in memory only, and cacheFile
    // gives an empty string.
    LinkImageStore store(QString(), clock, fetch.function());
    EXPECT_EQ(store.image(link, imageURL), png());
    EXPECT_EQ(store.cachedImage(link), png());
    EXPECT_EQ(store.cacheFile(link), QString());
}

TEST(LinkImageValidity, SizeAndARecognisedHeader)
{
    EXPECT_TRUE(isValidLinkImage(png()));
    EXPECT_TRUE(isValidLinkImage(testing::encoded(testing::halves(QSize(4, 4)), "jpeg")));
    // pngAnnouncing(10, 10) padded with zeros to exactly 5242880 bytes (5 MiB) passes; one byte
    // more fails.
    QByteArray atCap = testing::pngAnnouncing(10, 10);
    atCap.append(QByteArray(5242880 - atCap.size(), '\0'));
    EXPECT_TRUE(isValidLinkImage(atCap));
    EXPECT_FALSE(isValidLinkImage(atCap + '\0'));
    EXPECT_FALSE(isValidLinkImage(QByteArray()));
    // An empty array and HTML text both fail.
    EXPECT_FALSE(isValidLinkImage(QByteArray("<!doctype html><title>error</title>")));
}

class LinkImageFetchTest : public ::testing::Test {
protected:
    LinkImageFetchTest()
    {
        // Every test here can fetch /image.png, answered with png().
        server.server().Get("/image.png", [](const httplib::Request &, httplib::Response &response) {
            const QByteArray image = png();
            response.set_content(image.constData(), size_t(image.size()), "image/png");
        });
    }

    std::optional<QByteArray> fetch(const char *path)
    {
        if (!started) {
            server.start();
            started = true;
        }
        // Plain HTTP on port 80 to the loopback server, so no certificate is set.
        HttpTestSeam seam = testing::loopbackSeam({{QStringLiteral("cdn.quorin.test:80"), server.endpoint()}});
        // Long enough that a fetch reading an endless body to its deadline
        // meets the test's timeout first.
        seam.deadline = 60s;
        const HttpFetcher fetcher(seam);
        return fetchLinkImage(fetcher, QUrl(QStringLiteral("http://cdn.quorin.test") + QString::fromUtf8(path)));
    }

    testing::LoopbackHttpServer server;
    bool started = false;
};

TEST_F(LinkImageFetchTest, AcceptsImagesUpToTheCap)
{
    QByteArray atCap = testing::pngAnnouncing(10, 10);
    atCap.append(QByteArray(5242880 - atCap.size(), '\0'));
    server.server().Get("/exact", [&atCap](const httplib::Request &, httplib::Response &response) {
        // The whole body is sent whatever range the client asks for, so the cap is enforced by the
        // client.
        testing::sendIgnoringRange(response, atCap.toStdString(), "image/png");
    });
    server.server().Get("/over", [&atCap](const httplib::Request &, httplib::Response &response) {
        testing::sendIgnoringRange(response, atCap.toStdString() + '\0', "image/png");
    });
    server.server().Get("/page", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><title>Not found</title></html>", "text/html");
    });
    server.server().Get(
        "/empty", [](const httplib::Request &, httplib::Response &response) { response.set_content("", "image/png"); });
    std::atomic<qint64> written{0};
    server.server().Get("/endless", [this, &written](const httplib::Request &, httplib::Response &response) {
        // An endless body that starts with pngAnnouncing bytes, so only the size cap can stop it.
        server.sendEndlessly(response, written, "image/png",
                             testing::pngAnnouncing(10, 10).toStdString() + std::string(65536, '\0'));
    });
    EXPECT_EQ(fetch("/image.png"), png());
    EXPECT_EQ(fetch("/exact"), atCap);
    EXPECT_EQ(fetch("/over"), std::nullopt);
    EXPECT_EQ(fetch("/page"), std::nullopt);
    EXPECT_EQ(fetch("/empty"), std::nullopt);
    EXPECT_EQ(fetch("/endless"), std::nullopt);
    EXPECT_TRUE(server.waitForEndlessAnswers());
    EXPECT_LT(written.load(), 64 << 20);
    const testing::RecordedRequest first = server.requests().front();
    EXPECT_EQ(first.header("User-Agent"), "Quorin/1.0 (+link-preview)");
    EXPECT_EQ(first.header("Accept"), "image/*");
    // The range is inclusive, so it asks for at most 5242881 bytes, one more than the cap.
    EXPECT_EQ(first.header("Range"), "bytes=0-5242880");
}

TEST_F(LinkImageFetchTest, ACachedLinkIsServedWhileTheServerHoldsAnotherFetch)
{
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    // The handler blocks until the promise is set, keeping this fetch open on the server side.
    server.server().Get("/held.png", [answered](const httplib::Request &, httplib::Response &response) {
        answered.wait();
        const QByteArray image = png(6);
        response.set_content(image.constData(), size_t(image.size()), "image/png");
    });
    server.start();
    started = true;
    // Unlike the fixture, this store uses the real fetcher and the system clock.
    const HttpFetcher fetcher(testing::loopbackSeam({{QStringLiteral("cdn.quorin.test:80"), server.endpoint()}}));
    QTemporaryDir root;
    LinkImageStore store(QDir(root.path()).filePath(QStringLiteral("LinkImages")), SystemClock::shared(),
                         [&fetcher](const QUrl &url) { return fetchLinkImage(fetcher, url); });
    EXPECT_EQ(store.image(link, QUrl(QStringLiteral("http://cdn.quorin.test/image.png"))), png());

    std::future<std::optional<QByteArray>> held = std::async(std::launch::async, [&store] {
        return store.image(otherLink, QUrl(QStringLiteral("http://cdn.quorin.test/held.png")));
    });
    // Waits until the held request has reached the server, after the first request for image.png.
    server.waitForRequests(2);
    // Served from memory while the other fetch is still open; the answer is set only afterwards,
    // so blocking here would hang the test.
    EXPECT_EQ(store.image(link, std::nullopt), png());
    answer.set_value();
    // Once released, the held fetch completes with the 6×6 image.
    EXPECT_EQ(held.get(), png(6));
}

} // namespace
} // namespace quorin
