/*
 * Tests the HTTP freshness rules and the on-disk map tile cache. HttpFreshness::expiry turns
 * Cache-Control and Expires into an expiry time, falling back to a default when neither gives one.
 * MapTileCache keeps each tile as a PNG with a record of its expiry and validators beside it,
 * under zoom/x/y folders readable only by their owner. Eviction goes by the time passed as the
 * last argument to store or renew. It continues until the bytes stored, records included, fit the
 * bound. A new cache over the same folder recovers both sizes and times.
 */
#include "ClientsLive/Maps/MapTileCache.h"
#include "ClientsLive/Maps/HttpFreshness.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;

const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

TEST(HttpFreshness, Expiry)
{
    struct Case {
        const char *cacheControl;
        const char *expires;
        std::optional<QDateTime> expiry;
    };
    // With no headers the 7-day default applies. max-age wins over Expires, is matched
    // case-insensitively and may be quoted. Expires alone is used as given, one hour after start
    // here. An unparseable Expires, an unparseable max-age or no-cache makes the tile stale at
    // once. no-store gives nullopt, so nothing is kept.
    const Case cases[] = {
        {nullptr, nullptr, start.addDays(7)},
        {"max-age=3600", nullptr, start.addSecs(3600)},
        {"public, MAX-AGE=\"60\", stale-while-revalidate=604800", "Sun, 01 Mar 2026 13:00:00 GMT", start.addSecs(60)},
        {nullptr, "Sun, 01 Mar 2026 13:00:00 GMT", start.addSecs(3600)},
        {"public", "Sun, 01 Mar 2026 13:00:00 GMT", start.addSecs(3600)},
        {nullptr, "0", start},
        {"max-age=soon", nullptr, start},
        {"no-cache, max-age=3600", nullptr, start},
        {"max-age=3600, no-store", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto optional = [](const char *text) { return text ? std::optional<QByteArray>(text) : std::nullopt; };
        EXPECT_EQ(HttpFreshness::expiry(optional(c.cacheControl), optional(c.expires), start, 7 * 24h), c.expiry)
            << (c.cacheControl ? c.cacheControl : "-") << " / " << (c.expires ? c.expires : "-");
    }
    // parseDate reads the HTTP date form and gives an invalid QDateTime for other text.
    EXPECT_EQ(HttpFreshness::parseDate("Sun, 06 Nov 1994 08:49:37 GMT"),
              QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc()));
    EXPECT_FALSE(HttpFreshness::parseDate("yesterday").isValid());
}

class MapTileCacheTest : public ::testing::Test {
protected:
    QString folder() const { return QDir(m_root.path()).filePath(QStringLiteral("Tiles")); }

    QTemporaryDir m_root;
};

TEST_F(MapTileCacheTest, StoresRenewsAndReadsTilesPrivately)
{
    MapTileCache cache(folder());
    const MapTileKey key{.zoom = 13, .x = 4149, .y = 2818};
    EXPECT_FALSE(cache.read(key));

    const MapTileCache::Validators validators{.etag = "\"abc\"", .lastModified = "Sun, 01 Mar 2026 11:00:00 GMT"};
    // The last argument stamps the tile for eviction order.
    cache.store(key, "png bytes", start.addSecs(60), validators, start);
    auto tile = cache.read(key);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->png, QByteArray("png bytes"));
    EXPECT_EQ(tile->expires, start.addSecs(60));
    EXPECT_EQ(tile->validators, validators);

    // Each tile lives at zoom/x/y.png with a .meta record beside it.
    const QString path = folder() + QStringLiteral("/13/4149/2818.png");
    for (const QString &file : {path, folder() + QStringLiteral("/13/4149/2818.meta")}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0) << file.toStdString();
        // Both files are owner read and write only; the folders below are owner-only too.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    for (const QString &dir : {folder(), folder() + QStringLiteral("/13"), folder() + QStringLiteral("/13/4149")}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << dir.toStdString();
    }

    // renew changes the expiry and validators but keeps the PNG bytes.
    cache.renew(key, start.addDays(1), {.etag = "\"def\"", .lastModified = {}}, start.addSecs(120));
    tile = cache.read(key);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->png, QByteArray("png bytes"));
    EXPECT_EQ(tile->expires, start.addDays(1));
    EXPECT_EQ(tile->validators.etag, QByteArray("\"def\""));

    // A tile whose record is lost is stale, without validators.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/13/4149/2818.meta")));
    // A new cache over the folder still finds the PNG, but without its record it is expired and
    // has no validators, so it will be fetched again.
    tile = MapTileCache(folder()).read(key);
    ASSERT_TRUE(tile);
    EXPECT_LT(tile->expires, start);
    EXPECT_EQ(tile->validators, MapTileCache::Validators{});
}

TEST_F(MapTileCacheTest, TheOldestTilesGoFirstAndTheBoundHolds)
{
    const QByteArray png(1000, 'p');
    const auto key = [](int x) { return MapTileKey{.zoom = 5, .x = x, .y = 1}; };
    {
        MapTileCache sizing(folder(), MapTileCache::defaultMaxBytes);
        sizing.store(key(0), png, start, {}, start);
        ASSERT_GT(sizing.bytesStored(), 1000);
    }
    // perTile is the PNG plus its record as counted by a cache reopened over the folder, which the
    // check above requires to be more than the 1000 PNG bytes.
    const qint64 perTile = MapTileCache(folder()).bytesStored();
    ASSERT_TRUE(QDir(folder()).removeRecursively());

    // Room for three and a half tiles, so storing a fourth evicts exactly one.
    MapTileCache cache(folder(), 3 * perTile + perTile / 2);
    for (int x = 0; x < 3; ++x)
        cache.store(key(x), png, start, {}, start.addSecs(x));
    // Renewing tile 0 makes tile 1 the oldest.
    cache.renew(key(0), start, {}, start.addSecs(10));
    // This store passes the bound and evicts tile 1, whose stamp of start plus 1 s is now the
    // oldest.
    cache.store(key(3), png, start, {}, start.addSecs(11));
    EXPECT_TRUE(cache.read(key(0)));
    EXPECT_FALSE(cache.read(key(1)));
    EXPECT_TRUE(cache.read(key(2)));
    EXPECT_TRUE(cache.read(key(3)));
    EXPECT_LE(cache.bytesStored(), 3 * perTile + perTile / 2);

    // A new cache over the same folder finds what is there, oldest included.
    MapTileCache reopened(folder(), 3 * perTile + perTile / 2);
    EXPECT_EQ(reopened.bytesStored(), cache.bytesStored());
    reopened.store(key(4), png, start, {}, start.addSecs(12));
    EXPECT_FALSE(reopened.read(key(2)));
    EXPECT_TRUE(reopened.read(key(0)));
    EXPECT_LE(reopened.bytesStored(), 3 * perTile + perTile / 2);
}

TEST_F(MapTileCacheTest, AFolderThatCannotBeMadeKeepsNothing)
{
    // A plain file at the folder's path means the folder cannot be created.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MapTileCache cache(folder());
    const MapTileKey key{.zoom = 1, .x = 0, .y = 0};
    cache.store(key, "png", start, {}, start);
    EXPECT_FALSE(cache.read(key));
    EXPECT_EQ(cache.bytesStored(), 0);

    // Without a folder at all, nothing is kept either.
    MapTileCache nowhere{QString()};
    nowhere.store(key, "png", start, {}, start);
    EXPECT_FALSE(nowhere.read(key));
}

} // namespace
} // namespace quorin
