#include "ClientsLive/Maps/MapSnapshotClientLive.h"
#include "ClientsLive/Maps/MapTileCache.h"
#include "ClientsLive/Maps/MapTileLayout.h"
#include "Core/ManualClock.h"
#include "Imaging/ImageEncoder.h"
#include "Net/HttpFetcher.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

using namespace quorin;

// A snapshot at the panel's request (464 x 180) whose tiles are all fresh in
// the cache: reading and decoding them, drawing and encoding the PNG.
void BM_MapSnapshotFromCachedTiles(benchmark::State &state)
{
    const MapSnapshotRequest request{
        .latitude = 48.8566, .longitude = 2.3522, .spanDegrees = 0.02, .width = 464, .height = 180};
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Tiles"));
    const auto clock = std::make_shared<ManualClock>();
    {
        // Tiles drawn like a street map (blocks, streets, labels, all
        // antialiased) and stored as 256-colour PNGs, as the tile server
        // sends them, so that they decode like real ones.
        MapTileCache cache(folder);
        QRandomGenerator random(7);
        for (const MapTileKey &key : MapTileLayout::of(request)->tiles()) {
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(QColor(0xf2, 0xef, 0xe9));
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::Antialiasing);
            for (int i = 0; i < 60; ++i) {
                const QRectF block(random.bounded(256), random.bounded(256), 8 + random.bounded(40),
                                   8 + random.bounded(40));
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 20 + int(random.bounded(60)),
                                                 200 + int(random.bounded(50))));
                painter.drawRoundedRect(block, 2, 2);
            }
            for (int i = 0; i < 30; ++i) {
                painter.setPen(QPen(i % 4 ? QColor(Qt::white) : QColor(0xf7, 0xd4, 0x8a), 2 + random.bounded(8),
                                    Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(random.bounded(256), random.bounded(256)),
                                 QPointF(random.bounded(256), random.bounded(256)));
            }
            QFont font;
            font.setPixelSize(11);
            painter.setFont(font);
            painter.setPen(QColor(0x55, 0x55, 0x55));
            for (int i = 0; i < 8; ++i)
                painter.drawText(QPointF(random.bounded(200), 12 + random.bounded(240)),
                                 QStringLiteral("Rue de la Paix"));
            painter.end();
            const QImage paletted = tile.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
            cache.store(key, *ImageEncoder::png(paletted), clock->now().addDays(1), {}, clock->now());
        }
    }
    // No route anywhere: a request would fail, and none is made.
    const auto http = std::make_shared<HttpFetcher>(HttpTestSeam{});
    const MapSnapshotClient maps = liveMapSnapshotClient(
        http, clock, {.base = QUrl(QStringLiteral("https://tile.quorin.test")), .cacheFolder = folder});
    for (auto _ : state)
        benchmark::DoNotOptimize(maps.snapshot(request));
}
BENCHMARK(BM_MapSnapshotFromCachedTiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the attribution
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
