/*
 * Tests the live map snapshot client against a loopback HTTPS tile server. Each tile is a single
 * colour encoding its own column and row, so a drawn map can be checked pixel by pixel against
 * slippy-map geometry computed here independently. Through the atomic answer, the fixture's server
 * can refuse, fail or send HTML. It records every request and supports ETag revalidation with
 * one-hour freshness. Every client shares one HttpFetcher, ManualClock and cache folder, so a
 * second client sees the disk cache. Clock advances drive expiry, the pause after a refusal and
 * eviction order.
 */
#include "ClientsLive/Maps/MapSnapshotClientLive.h"

#include "Core/ManualClock.h"
#include "Imaging/ImageDecoder.h"
#include "Net/HttpFetcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;

// The colour of tile (x, y): its column and row in the low bits.
QColor tileColour(int x, int y)
{
    // Red and green take the low 8 bits of x and y; blue keeps bits 8 to 10 of each above a set
    // top bit. Tiles fewer than 2048 columns and rows apart therefore differ in colour. Example:
    // 4149 = 16 * 256 + 53 and 2818 = 11 * 256 + 2, so tile (4149, 2818) is red 53, green 2, blue
    // 128 | 0 | (3 << 3) = 152.
    return QColor(x & 0xff, y & 0xff, 0x80 | ((x >> 8) & 0x07) | (((y >> 8) & 0x07) << 3));
}

QByteArray tilePng(int x, int y)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(tileColour(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(tile);
    return bytes;
}

struct Place {
    const char *name;
    double latitude;
    double longitude;
};

const Place paris{"Paris", 48.8566, 2.3522};
const Place antimeridian{"beside the antimeridian", -17.7134, 179.9987};
const Place sydney{"Sydney", -33.8688, 151.2093};

// The same request is reused by the caching and concurrency tests, so their tile counts come from
// one layout.
MapSnapshotRequest panelRequest(const Place &place)
{
    // What the panel asks for.
    return MapSnapshotRequest{
        .latitude = place.latitude, .longitude = place.longitude, .spanDegrees = 0.02, .width = 464, .height = 180};
}

// The slippy-map formulas, worked out here on their own.
struct Expected {
    int zoom = 0;
    qint64 left = 0, top = 0;

    // Web Mercator world pixels at 256 per tile: the world is 256 * 2^zoom pixels wide, with
    // longitude -180 at x 0.
    static double worldX(double longitude, int zoom) { return (longitude + 180) / 360 * 256 * std::ldexp(1.0, zoom); }
    static double worldY(double latitude, int zoom)
    {
        const double phi = latitude * M_PI / 180;
        // Latitude maps through ln(tan φ + sec φ), with y 0 at the north edge of the world.
        return (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * 256 * std::ldexp(1.0, zoom);
    }

    explicit Expected(const MapSnapshotRequest &request)
    {
        // Picks the highest zoom, from 19 down, at which the width covers the span in longitude
        // and half the span fits in half the height both north and south of the centre. Zoom 0 is
        // used if none fits. For Paris, zoom 15 fails on width, since 464 px cover about 0.0199
        // degrees. Zoom 14 fails on height: 0.01 degrees north is about 177 px, over 90. Zoom 13
        // passes at about 88 px.
        for (zoom = 19; zoom > 0; --zoom) {
            const double across = request.width * 360 / (256 * std::ldexp(1.0, zoom));
            const double centre = worldY(request.latitude, zoom);
            const double up = centre - worldY(request.latitude + request.spanDegrees / 2, zoom);
            const double down = worldY(request.latitude - request.spanDegrees / 2, zoom) - centre;
            if (across >= request.spanDegrees && up <= request.height / 2.0 && down <= request.height / 2.0)
                break;
        }
        // The image's top-left corner in world pixels, rounded so tiles land on whole-pixel
        // positions.
        left = std::llround(worldX(request.longitude, zoom) - request.width / 2.0);
        top = std::llround(worldY(request.latitude, zoom) - request.height / 2.0);
    }

    // The tile under an image pixel.
    std::pair<int, int> tileAt(int px, int py) const
    {
        // Columns wrap modulo 2^zoom, with the remainder made non-negative, because longitude
        // repeats; rows do not wrap.
        const qint64 columns = qint64(1) << zoom;
        const qint64 x = qint64(std::floor(double(left + px) / 256));
        return {int(((x % columns) + columns) % columns), int(std::floor(double(top + py) / 256))};
    }

    std::set<std::string> paths(const MapSnapshotRequest &request) const
    {
        std::set<std::string> paths;
        // Sampling every 8 pixels cannot skip a 256-pixel tile, but the last sampled column and
        // row are 456 and 176. The three far corners are added to catch tiles only the right or
        // bottom edge touches.
        for (int py = 0; py < request.height; py += 8) {
            for (int px = 0; px < request.width; px += 8) {
                const auto [x, y] = tileAt(px, py);
                paths.insert("/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
            }
        }
        for (const auto &[px, py] :
             {std::pair{request.width - 1, 0}, {0, request.height - 1}, {request.width - 1, request.height - 1}}) {
            const auto [x, y] = tileAt(px, py);
            paths.insert("/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png");
        }
        return paths;
    }
};

QImage decoded(const std::optional<QByteArray> &png)
{
    // A missing or non-PNG value fails the expectation and gives a null image, so later size
    // checks fail instead of crashing.
    EXPECT_TRUE(png && png->startsWith("\x89PNG"));
    return png ? ImageDecoder::decode(*png).value_or(QImage()) : QImage();
}

class MapSnapshotClientLiveTest : public ::testing::Test {
protected:
    enum class Answer { tiles, html, refusal, unavailable };

    MapSnapshotClientLiveTest()
    {
        server.server().Get(R"(/(\d+)/(\d+)/(\d+)\.png)",
                            [this](const httplib::Request &request, httplib::Response &response) {
                                // Capture groups 1 to 3 are zoom, x and y; the ETag joins all
                                // three so each tile has its own validator.
                                const int x = std::stoi(request.matches[2]);
                                const int y = std::stoi(request.matches[3]);
                                const std::string etag = "\"" + request.matches[1].str() + "-" + std::to_string(x) + "-"
                                                         + std::to_string(y) + "\"";
                                // The answer is atomic because the server runs handlers on its own
                                // threads while the test changes it.
                                switch (answer.load()) {
                                case Answer::refusal:
                                    response.status = 429;
                                    return;
                                case Answer::unavailable:
                                    response.status = 503;
                                    return;
                                case Answer::html:
                                    response.set_content("<html><body>Not a tile</body></html>", "text/html");
                                    return;
                                case Answer::tiles:
                                    break;
                                }
                                response.set_header("Cache-Control", "max-age=3600");
                                response.set_header("ETag", etag);
                                // A request carrying this tile's ETag is a revalidation. It gets
                                // 304 with no body but still carries the one-hour max-age, so the
                                // client can renew its record.
                                if (request.get_header_value("If-None-Match") == etag) {
                                    response.status = 304;
                                    return;
                                }
                                const QByteArray png = tilePng(x, y);
                                response.set_content(png.constData(), size_t(png.size()), "image/png");
                            });
        server.start();
    }

    MapSnapshotClient client(qint64 maxCacheBytes = MapTileCache::defaultMaxBytes)
    {
        // Each call builds a new client, yet all share the fixture's fetcher, clock and cache
        // folder.
        return liveMapSnapshotClient(http, clock,
                                     MapTileLoader::Options{.base = QUrl(QStringLiteral("https://tile.quorin.test")),
                                                            .cacheFolder = cacheFolder,
                                                            .maxCacheBytes = maxCacheBytes});
    }

    std::set<std::string> requestedPaths(std::size_t from = 0) const
    {
        std::set<std::string> paths;
        const auto requests = server.requests();
        for (std::size_t i = from; i < requests.size(); ++i)
            paths.insert(requests[i].path);
        return paths;
    }

    QStringList cachedTiles() const
    {
        QStringList tiles;
        QDirIterator files(cacheFolder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            tiles.append(QDir(cacheFolder).relativeFilePath(files.next()));
        tiles.sort();
        return tiles;
    }

    // Declared before http because members are initialised in declaration order and the fetcher's
    // seam needs server.endpoint().
    LoopbackHttpServer server{"127.0.0.1", LoopbackHttpServer::Tls::authority};
    std::atomic<Answer> answer{Answer::tiles};
    std::shared_ptr<HttpFetcher> http = [this] {
        // Connections to the tile host on port 443 go to the loopback server, and the test
        // authority's certificate is added so the server's TLS certificate verifies.
        HttpTestSeam seam = testing::loopbackSeam({{QStringLiteral("tile.quorin.test:443"), server.endpoint()}});
        seam.extraCaCertificate = testing::TestCertificates::shared().authorityPem;
        return std::make_shared<HttpFetcher>(seam);
    }();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QTemporaryDir root;
    // A subfolder not yet made, so the cache must create its own folders.
    const QString cacheFolder = QDir(root.path()).filePath(QStringLiteral("Tiles"));
};

TEST_F(MapSnapshotClientLiveTest, DrawsThePanelsMapFromExactlyTheTilesThatCoverIt)
{
    const MapSnapshotClient maps = client();
    for (const Place &place : {paris, antimeridian, sydney}) {
        SCOPED_TRACE(place.name);
        const std::size_t before = server.requests().size();
        const MapSnapshotRequest request = panelRequest(place);
        const Expected expected(request);
        const QImage map = decoded(maps.snapshot(request));
        ASSERT_EQ(map.size(), QSize(464, 180));

        // The fetched paths equal the expected set, and the request count equals the set's size.
        // So every covering tile is fetched exactly once and no other tile is asked for.
        EXPECT_EQ(requestedPaths(before), expected.paths(request));
        EXPECT_EQ(server.requests().size() - before, std::size_t(expected.paths(request).size()));

        // Away from the pin (above the centre) and the attribution (bottom
        // right), each pixel has its tile's colour.
        for (int py = 0; py < 180; py += 7) {
            for (int px = 0; px < 464; px += 7) {
                // The pin box is centred on x 232 and reaches 40 px above and 6 px below row 90.
                // The attribution box is the bottom 22 rows of the right 200 columns.
                const bool nearPin = std::abs(px - 232) < 24 && py > 90 - 40 && py < 90 + 6;
                const bool nearAttribution = px > 464 - 200 && py > 180 - 22;
                if (nearPin || nearAttribution)
                    continue;
                const auto [x, y] = expected.tileAt(px, py);
                ASSERT_EQ(map.pixelColor(px, py), tileColour(x, y)) << px << "," << py;
            }
        }
    }
    // This view crosses 180 degrees, so its left edge lies in the last column and its right edge
    // in column 0.
    if (const auto wrapped = Expected(panelRequest(antimeridian)); true) {
        const int last = (1 << wrapped.zoom) - 1;
        EXPECT_EQ(wrapped.tileAt(0, 0).first, last);
        EXPECT_EQ(wrapped.tileAt(463, 0).first, 0);
    }
}

TEST_F(MapSnapshotClientLiveTest, AsksAsTheTileUsagePolicyWants)
{
    ASSERT_TRUE(client().snapshot(panelRequest(paris)));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    for (const testing::RecordedRequest &request : requests) {
        EXPECT_EQ(request.method, "GET");
        // Every request names the application in User-Agent, does not present itself as curl, and
        // never asks caches to be bypassed.
        EXPECT_NE(request.header("User-Agent").find("Quorin/"), std::string::npos) << request.header("User-Agent");
        EXPECT_EQ(request.header("User-Agent").find("curl"), std::string::npos);
        EXPECT_EQ(request.header("Cache-Control").find("no-cache"), std::string::npos);
        EXPECT_EQ(request.header("Pragma").find("no-cache"), std::string::npos);
    }
}

TEST_F(MapSnapshotClientLiveTest, CachesRevalidatesAndFallsBackOnStaleTiles)
{
    const MapSnapshotClient maps = client();
    const MapSnapshotRequest request = panelRequest(paris);
    const std::optional<QByteArray> first = maps.snapshot(request);
    const int tiles = int(Expected(request).paths(request).size());
    // A cold cache fetches each covering tile once and writes each one to disk.
    ASSERT_EQ(server.requestCount(), tiles);
    EXPECT_EQ(cachedTiles().size(), tiles);

    // Fresh: no request at all, from this value or a new one over the cache.
    EXPECT_EQ(maps.snapshot(request), first);
    // A new client over the same folder draws the same map from disk alone.
    EXPECT_EQ(client().snapshot(request), first);
    EXPECT_EQ(server.requestCount(), tiles);

    // Stale: one conditional request a tile, answered 304.
    clock->advance(3601s);
    EXPECT_EQ(maps.snapshot(request), first);
    ASSERT_EQ(server.requestCount(), 2 * tiles);
    const auto requests = server.requests();
    // Each revalidation carries the stored ETag, so the server answers 304 and the map is byte for
    // byte the same.
    for (int i = tiles; i < 2 * tiles; ++i)
        EXPECT_FALSE(requests[std::size_t(i)].header("If-None-Match").empty()) << requests[std::size_t(i)].path;
    // Renewed for another hour.
    EXPECT_EQ(maps.snapshot(request), first);
    EXPECT_EQ(server.requestCount(), 2 * tiles);

    // Stale again with the server gone: the stale tiles still make the map.
    clock->advance(3601s);
    // Stopping the fetcher makes every revalidation fail, so the map below is drawn from stale
    // tiles.
    http->stop();
    EXPECT_EQ(maps.snapshot(request), first);
}

TEST_F(MapSnapshotClientLiveTest, NoMapWhenTilesCannotBeHad)
{
    http->stop(); // every fetch fails: the server cannot be reached
    const MapSnapshotClient maps = client();
    EXPECT_EQ(maps.snapshot(panelRequest(paris)), std::nullopt);
    EXPECT_EQ(maps.snapshot(panelRequest(sydney)), std::nullopt);
    // Failed fetches leave nothing on disk.
    EXPECT_TRUE(cachedTiles().isEmpty());

    // A point the tile grid does not show gets none without asking.
    EXPECT_EQ(client().snapshot(panelRequest({"the pole", 89.9, 0})), std::nullopt);
}

TEST_F(MapSnapshotClientLiveTest, TheRealMapComesAtTheNextRequestOnceTilesCanBeHad)
{
    // Unreachable first: the server answers no tile.
    const MapSnapshotClient maps = client();
    // A 503 and an HTML page both fail the tile without caching it, and the next call asks the
    // server again instead of remembering the failure.
    answer = Answer::unavailable;
    EXPECT_EQ(maps.snapshot(panelRequest(paris)), std::nullopt);
    answer = Answer::html;
    EXPECT_EQ(maps.snapshot(panelRequest(paris)), std::nullopt);
    EXPECT_TRUE(cachedTiles().isEmpty());

    answer = Answer::tiles;
    const QImage map = decoded(maps.snapshot(panelRequest(paris)));
    EXPECT_EQ(map.size(), QSize(464, 180));
    EXPECT_FALSE(cachedTiles().isEmpty());
}

TEST_F(MapSnapshotClientLiveTest, ARefusalPausesRequestsForFiveMinutes)
{
    const MapSnapshotClient maps = client();
    // A single 429 ends the whole snapshot after one request rather than one per tile.
    answer = Answer::refusal;
    const MapSnapshotRequest request = panelRequest(paris);
    EXPECT_EQ(maps.snapshot(request), std::nullopt);
    EXPECT_EQ(server.requestCount(), 1);

    answer = Answer::tiles;
    clock->advance(299s);
    // Before 300 s every snapshot, even for another place, gives nothing without reaching the
    // server.
    EXPECT_EQ(maps.snapshot(request), std::nullopt);
    EXPECT_EQ(maps.snapshot(panelRequest(sydney)), std::nullopt);
    EXPECT_EQ(server.requestCount(), 1);

    // At exactly 300 s the pause ends and tiles are fetched again.
    clock->advance(1s);
    EXPECT_EQ(decoded(maps.snapshot(request)).size(), QSize(464, 180));
    EXPECT_GT(server.requestCount(), 1);
}

TEST_F(MapSnapshotClientLiveTest, TheCacheStaysWithinItsBoundOldestFirst)
{
    const QByteArray png = tilePng(0, 0);
    // Room for about eight tiles and their records.
    const qint64 bound = 8 * (png.size() + 200);
    const MapSnapshotClient maps = client(bound);
    // One pixel: one tile each.
    const MapSnapshotRequest small{.latitude = 0, .longitude = 0, .spanDegrees = 0.02, .width = 1, .height = 1};
    QStringList first;
    for (int i = 0; i < 12; ++i) {
        MapSnapshotRequest request = small;
        // Longitudes from -170 to 105 in steps of 25 degrees, each in a different tile.
        request.longitude = -170 + 25 * i; // far apart
        ASSERT_TRUE(maps.snapshot(request));
        // Advancing the clock gives each stored tile a distinct age, so eviction order is defined.
        clock->advance(1s);
        if (i == 0)
            first = cachedTiles();
        qint64 bytes = 0;
        QDirIterator files(cacheFolder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            bytes += files.fileInfo().size();
        }
        // The sum of every file in the folder, records included, stays within the bound after each
        // store.
        EXPECT_LE(bytes, bound);
    }
    ASSERT_EQ(first.size(), 1);
    const QStringList kept = cachedTiles();
    // At least six of the twelve tiles stay, and the first, oldest tile is gone.
    EXPECT_GE(kept.size(), 6);
    EXPECT_FALSE(kept.contains(first.first()));
    // The newest is kept.
    EXPECT_EQ(server.requestCount(), 12);
    MapSnapshotRequest newest = small;
    newest.longitude = -170 + 25 * 11;
    ASSERT_TRUE(maps.snapshot(newest));
    // The newest tile is drawn from the cache, so the request count stays at 12.
    EXPECT_EQ(server.requestCount(), 12);
}

TEST_F(MapSnapshotClientLiveTest, RequestsThatMakeNoMapGiveNothing)
{
    const MapSnapshotClient maps = client();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const MapSnapshotRequest &request : {
             // A NaN latitude, a zero span, a zero width and a 10000 x 10000 image are each
             // refused before any tile is asked for.
             MapSnapshotRequest{.latitude = nan, .longitude = 2, .spanDegrees = 0.02, .width = 464, .height = 180},
             MapSnapshotRequest{.latitude = 48, .longitude = 2, .spanDegrees = 0, .width = 464, .height = 180},
             MapSnapshotRequest{.latitude = 48, .longitude = 2, .spanDegrees = 0.02, .width = 0, .height = 180},
             MapSnapshotRequest{.latitude = 48, .longitude = 2, .spanDegrees = 0.02, .width = 10'000, .height = 10'000},
         })
        EXPECT_EQ(maps.snapshot(request), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(MapSnapshotClientLiveTest, OneTileIsNeverFetchedTwiceAtOnce)
{
    const MapSnapshotClient maps = client();
    const MapSnapshotRequest request = panelRequest(paris);
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    // Four snapshots of the same view run at once on up to four threads.
    QList<QFuture<std::optional<QByteArray>>> runs;
    for (int i = 0; i < 4; ++i)
        runs.append(QtConcurrent::run(&pool, [&] { return maps.snapshot(request); }));
    for (auto &run : runs)
        EXPECT_TRUE(run.result());
    // The total equals one view's tile count, so concurrent requests for a tile share one fetch.
    EXPECT_EQ(server.requestCount(), int(Expected(request).paths(request).size()));
}

} // namespace
} // namespace quorin
