#include "ClientsLive/QuickLook/QuickLookWindow.h"
#include "PhotoLike.h"
#include "RepeatedText.h"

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

enum TextShape { oneWord, oneUrl, lines };

// A text file of 400,000 characters: one word without white space (an encoded
// blob), one long address, or prose in lines.
QString longText(TextShape shape)
{
    constexpr qsizetype length = 400'000;
    switch (shape) {
    case oneWord:
        return repeatedTo(QStringLiteral("VGhlIHF1aWNrIGJyb3duIGZveA"), length);
    case oneUrl:
        // A link carrying a long encoded value in its query.
        return QStringLiteral("https://localhost/open?state=")
               + repeatedTo(QStringLiteral("eyJpZCI6MTIzNH0%3D%2Fpage%3Fsection%3D7%26lang%3Den"), length - 29);
    case lines:
        break;
    }
    return repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog, and on it goes again.\n"), length);
}

// The window from the request until the text is in place and painted: the
// file is read and decoded on a worker, everything after that (putting the
// text in the view, its layout for the first paint) on the GUI thread.
void BM_PreviewWindowLongText(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("text.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(longText(TextShape(state.range(0))).toUtf8());
    }
    QuickLookWindow window;
    FirstPaint paint;
    window.installEventFilter(&paint);
    QElapsedTimer clock;
    paint.clock = &clock;
    for (auto _ : state) {
        window.hide();
        window.showItem(QuickLookItem{.path = folder.filePath(QStringLiteral("none.bin")), .title = QString()});
        QCoreApplication::processEvents();
        bool shown = false;
        const QMetaObject::Connection connection =
            QObject::connect(&window, &QuickLookWindow::contentShown, [&] { shown = true; });
        clock.start();
        window.showItem(QuickLookItem{.path = path, .title = QStringLiteral("text")});
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        window.repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        QObject::disconnect(connection);
    }
}
BENCHMARK(BM_PreviewWindowLongText)
    ->ArgName("oneWord0_oneUrl1_lines2")
    ->Arg(oneWord)
    ->Arg(oneUrl)
    ->Arg(lines)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return quorin::bench::runWidgetBenchmarks(argc, argv);
}
