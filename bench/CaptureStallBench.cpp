// The GUI thread's longest stall while a large copy is captured: from the
// clipboard monitor's poll, whose read has the capture ready, through the
// capture handler (the ingest decision, classification and content hash, the
// history write and the prune, then the clipboard rewrite check) until the
// handler is done. The history is a database file in a temporary folder, as
// the running program keeps it; the enrichment services answer nothing.
//
// The GUI thread does its work in the events it delivers (timers, posted
// calls, finished futures), so the program times each delivery:
// longest_stall_ms is the longest one over all iterations, and
// longest_stall_cpu_ms the most processor time one delivery took (which,
// unlike the first, a busy machine does not inflate by running other threads
// in between).

#include "AppFeature/Wiring.h"
#include "CaptureFeature/IngestPipeline.h"
#include "CaptureFeature/PasteboardMonitor.h"
#include "ClientsLive/Images/OCRClientLive.h"
#include "ClientsLive/Images/ThumbnailClientLive.h"
#include "ClientsLive/X11/PasteboardClientLive.h"
#include "Core/ContinueOn.h"
#include "Core/FreedMemory.h"
#include "Database/DatabasePool.h"
#include "Domain/PasteboardTypeID.h"
#include "Imaging/ImageEncoder.h"
#include "PasteFeature/PasteEngine.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Platform/X11/X11ClipboardMapping.h"

#include "BenchPasteEngine.h"
#include "CaptureRoad.h"
#include "FileLists.h"
#include "GuiEventTimes.h"
#include "PhotoLike.h"
#include "QuietClients.h"
#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <random>

using namespace quorin;
using namespace quorin::bench;
using namespace std::chrono_literals;

namespace {

QByteArray randomBytes(qsizetype size)
{
    std::mt19937_64 random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint64 value = random();
        memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

QByteArray prose(qsizetype size)
{
    const QByteArray line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.\n";
    QByteArray text;
    text.reserve(size);
    while (text.size() + line.size() <= size)
        text += line;
    return text;
}

void captureStall(benchmark::State &state, const QString &type, const QByteArray &bytes)
{
    CaptureRoad road;
    EventTimes times;
    quint64 serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        road.clear();
        QByteArray unique = bytes;
        const QByteArray marker = QByteArray::number(++serial).rightJustified(8, '0');
        unique.replace(0, marker.size(), marker); // a new content hash each time
        state.ResumeTiming();
        times.start();
        road.capture({{type, std::move(unique)}});
        times.stop();
        state.PauseTiming();
        road.waitUntilStored();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = times.longestMs();
    state.counters["longest_stall_cpu_ms"] = times.longestCpuMs();
}

void BM_CaptureStall_Image50MiB(benchmark::State &state)
{
    captureStall(state, QString(PasteboardTypeID::png), randomBytes(50 << 20));
}
BENCHMARK(BM_CaptureStall_Image50MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_CaptureStall_Text10MiB(benchmark::State &state)
{
    captureStall(state, QString(PasteboardTypeID::plainText), prose(10 << 20));
}
BENCHMARK(BM_CaptureStall_Text10MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_CaptureStall_Text1KiB(benchmark::State &state)
{
    captureStall(state, QString(PasteboardTypeID::plainText), prose(1 << 10));
}
BENCHMARK(BM_CaptureStall_Text1KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_CaptureStall_TextBySize(benchmark::State &state)
{
    captureStall(state, QString(PasteboardTypeID::plainText), prose(state.range(0)));
}
BENCHMARK(BM_CaptureStall_TextBySize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20);

void BM_CaptureStall_ImageBySize(benchmark::State &state)
{
    captureStall(state, QString(PasteboardTypeID::png), randomBytes(state.range(0)));
}
BENCHMARK(BM_CaptureStall_ImageBySize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20);

// Lists of 100,000 and 1,500,000 files, one run each.
void fileListSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(100000)->Arg(1500000);
}

// A file list copied in a file manager: its text/uri-list read, turned into
// one representation per file as the clipboard reader does (off the GUI
// thread), then through the capture road until stored. Reports the GUI
// thread's longest stall, and the peak resident memory above what the list's
// bytes already took, as a multiple of the list's size.
void BM_CaptureStall_FileList(benchmark::State &state)
{
    CaptureRoad road;
    EventTimes times;
    quint64 serial = 0;
    double peakOverList = 0;
    double listMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        road.clear();
        QByteArray list = uriList(state.range(0), ++serial);
        listMiB = double(list.size()) / (1 << 20);
        const qint64 before = residentBytes("VmRSS:");
        resetPeakResident();
        state.ResumeTiming();
        std::optional<RawCapture> capture = copiedFiles(std::exchange(list, QByteArray()));
        times.start();
        road.capture(std::move(capture->representations));
        times.stop();
        capture.reset();
        road.waitUntilStored();
        QCoreApplication::processEvents(); // the continuations that end the capture
        state.PauseTiming();
        peakOverList = double(residentBytes("VmHWM:") - before) / (listMiB * (1 << 20));
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = times.longestMs();
    state.counters["longest_stall_cpu_ms"] = times.longestCpuMs();
    state.counters["list_MiB"] = listMiB;
    state.counters["peak_memory_over_list"] = peakOverList;
}
BENCHMARK(BM_CaptureStall_FileList)->Apply(fileListSizes);

// The panel's slide-out while it runs: a frame every 8 ms on the GUI
// thread, each allocating and freeing blocks of the sizes a paint takes.
class SlideOutFrames {
public:
    SlideOutFrames()
    {
        m_timer.setInterval(8);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            std::vector<QByteArray> scratch;
            for (int i = 0; i < 16; ++i)
                scratch.emplace_back(8192 + i * 512, '\0');
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// A clipboard that keeps what is written to it in `clipboard`, as the live
// one keeps its formats for other applications to read.
PasteboardClient clipboardInto(std::optional<X11ClipboardMapping::ClipboardFormats> &clipboard)
{
    PasteboardClient client = quietPasteboard();
    client.changeCount = [] { return qint64(0); };
    client.readCapture = [](PasteboardClient::OwnWrite) {
        return QtFuture::makeReadyFuture(std::optional<RawCapture>());
    };
    client.write = [&clipboard](const PasteboardPayload &payload) {
        clipboard = X11ClipboardMapping::formats(payload, QStringLiteral("org.quorin.Quorin"));
    };
    client.dragFormats = dragFormats;
    client.streamedFormats = streamedFormats;
    client.writeFormats = [&clipboard](const PasteboardFormats &formats) {
        clipboard = X11ClipboardMapping::marked({formats.text, formats.formats, formats.listText}, QStringLiteral("org.quorin.Quorin"));
    };
    return client;
}

// The heap of a program that has run for a while: `count` blocks of 6 KiB on
// the GUI thread's heap with every other one freed, so that the C library
// holds many free stretches of whole pages there.
class FragmentedHeap {
public:
    explicit FragmentedHeap(qsizetype count)
    {
        m_blocks.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            m_blocks.emplace_back(6000, char(i));
        for (qsizetype i = 0; i < count; i += 2)
            m_blocks[i] = QByteArray();
    }

private:
    std::vector<QByteArray> m_blocks;
};

// A paste of a 50 MiB item (argument 0: a PNG image, 1: plain text) as the
// panel asks for it, while the GUI thread draws the panel's slide-out (see
// SlideOutFrames). With argument 1 the GUI
// thread's heap is fragmented first (see FragmentedHeap), as a heap that
// freed memory has to give back to the system. Reports the GUI thread's
// longest stall from the request until a second after the paste (the
// slide-out, and any clean-up the paste leaves behind).
void BM_PasteStall_50MiB(benchmark::State &state)
{
    const bool text = state.range(0) == 1;
    std::optional<FragmentedHeap> heap;
    if (state.range(1) == 1)
        heap.emplace(100000);
    CaptureRoad road;
    road.capture({}); // a first capture that only takes the change count
    road.capture({text ? RawRepresentation{QString(PasteboardTypeID::plainText), prose(50 << 20)}
                       : RawRepresentation{QString(PasteboardTypeID::png), randomBytes(50 << 20)}});
    road.waitUntilStored();
    QCoreApplication::processEvents();
    const ID<ClipboardItem> item = road.repository().recentItems(1).at(0).id();

    std::optional<X11ClipboardMapping::ClipboardFormats> clipboard;
    const PasteboardClient pasteboard = clipboardInto(clipboard);
    SlideOutFrames frames;
    EventTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        clipboard.reset();
        QCoreApplication::processEvents();
        auto engine = pasteEngine(road.repository(), pasteboard);
        state.ResumeTiming();
        frames.start();
        times.start();
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            const PasteRequest request{item,         false,        PasteMode::directPaste,
                                       std::nullopt, std::nullopt, URLCleaningMode::automatic};
            continueOn(&loop, engine->perform(request),
                       [&](const QFuture<PasteOutcome> &) { QTimer::singleShot(1000, &loop, &QEventLoop::quit); });
        });
        loop.exec();
        times.stop();
        frames.stop();
        state.PauseTiming();
        engine.reset(); // waits for its workers
        state.ResumeTiming();
    }
    if (!clipboard || (clipboard->formats.isEmpty() && !clipboard->text))
        state.SkipWithError("nothing was written");
    state.counters["longest_stall_ms"] = times.longestMs();
    state.counters["longest_stall_cpu_ms"] = times.longestCpuMs();
}
BENCHMARK(BM_PasteStall_50MiB)
    ->ArgNames({"text", "fragmented_heap"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// A 12-megapixel photograph copied as a PNG, stored and enriched as the
// running program does: its thumbnail made and its text recognised by the
// quorin-ocr helper. Reports this process's peak resident memory above what
// it held with the PNG's bytes already read, as a multiple of those bytes, and
// what it holds above that once the enrichment is done and the capture gone
// (also without the history file's pages that reads mapped).
void BM_CaptureMemory_Photo(benchmark::State &state)
{
    const QByteArray png = ImageEncoder::png(photoLike()).value();
    CaptureRoad road(liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER), SystemClock::shared()),
                     liveOCRClient(QStringLiteral(QUORIN_OCR_HELPER)));
    road.capture({}); // a first capture that only takes the change count
    double peakOverImage = 0;
    double leftMiB = 0;
    double anonymousLeftMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        road.clear();
        road.waitUntilStored();
        returnFreedMemory();
        const qint64 before = residentBytes("VmRSS:");
        const qint64 anonymousBefore = residentBytes("RssAnon:");
        resetPeakResident();
        state.ResumeTiming();
        road.capture({{QString(PasteboardTypeID::png), png}});
        road.waitUntilStored();
        QCoreApplication::processEvents();
        state.PauseTiming();
        peakOverImage = double(residentBytes("VmHWM:") - before) / double(png.size());
        leftMiB = double(residentBytes("VmRSS:") - before) / (1 << 20);
        anonymousLeftMiB = double(residentBytes("RssAnon:") - anonymousBefore) / (1 << 20);
        state.ResumeTiming();
    }
    state.counters["image_MiB"] = double(png.size()) / (1 << 20);
    state.counters["peak_memory_over_image"] = peakOverImage;
    state.counters["resident_left_MiB"] = leftMiB;
    state.counters["anonymous_left_MiB"] = anonymousLeftMiB;
}
BENCHMARK(BM_CaptureMemory_Photo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    returnLargeBlocksWhenFreed(); // as the running program does
    bench::TimedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
