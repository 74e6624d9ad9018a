#include "ClientsLive/QuickLookWindow.h"
#include "PhotoLike.h"

#include "WidgetBenchmarks.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <optional>

namespace {

using namespace quorin;

// Notes when the window paints for the first time after being reset.
class FirstPaint final : public QObject {
public:
    std::optional<qint64> at;
    const QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !at)
            at = clock->nsecsElapsed();
        return false;
    }
};

// The window from the request to its first paint (manual time), and on to the
// picture in place (counter "picture_ms"), for a 12-megapixel PNG file.
void BM_PreviewWindow12MegapixelPng(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    QImageWriter(path, "png").write(photoLike());

    QuickLookWindow window;
    FirstPaint paint;
    window.installEventFilter(&paint);
    QElapsedTimer clock;
    paint.clock = &clock;
    double pictureSeconds = 0;
    for (auto _ : state) {
        window.hide();
        QCoreApplication::processEvents();
        paint.at.reset();
        bool pictureShown = false;
        const QMetaObject::Connection connection =
            QObject::connect(&window, &QuickLookWindow::contentShown, [&] { pictureShown = true; });
        clock.start();
        window.showItem(QuickLookItem{.path = path, .title = QStringLiteral("photo")});
        while (!paint.at)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        state.SetIterationTime(double(*paint.at) / 1e9);
        while (!pictureShown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        window.repaint();
        pictureSeconds += double(clock.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
    }
    state.counters["picture_ms"] = benchmark::Counter(pictureSeconds * 1000 / double(state.iterations()));
}
BENCHMARK(BM_PreviewWindow12MegapixelPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return quorin::bench::runWidgetBenchmarks(argc, argv);
}
