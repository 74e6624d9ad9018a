// A paste of a stored file list on the running program's own road, on an X
// display of its own (run by hand):
//
//   tests/support/x11-session build/bench/bench_paste_stall
//
// The paste engine loads the item and makes its formats; the live clipboard
// (X11Clipboard over QClipboard, as the program has it) takes them; the
// clipboard monitor, which watches that clipboard as the program's does,
// sees Quorin's own write come back; then another X client reads the list,
// as a file manager does, and the text, as a text field does, which the
// clipboard serves (large formats from a thread of its own). Reported: the
// GUI thread's longest gap between two passes of its event loop from the
// request until both reads are over (longest_gap_ms), which takes in the
// display's events that Qt handles as it reads them (a selection request
// among them), and the longest event delivery (longest_stall_ms, with its
// processor time), which does not; the same two in the pause after it, in
// which the engine gives the freed memory back (after_paste_gap_ms,
// after_paste_stall_ms); the resident memory the paste leaves once that
// pause is over, the clipboard's formats included (resident_left_MiB; also
// without mapped files such as the history's pages: anonymous_left_MiB), and
// at its peak, all above what the process held before it; and the bytes the
// two reads got.

#include "BenchPasteEngine.h"
#include "CaptureRoad.h"
#include "FileLists.h"
#include "GuiEventTimes.h"
#include "ResidentMemory.h"

#include "ClientsLive/X11/PasteboardClientLive.h"
#include "Core/FreedMemory.h"
#include "Domain/Classification.h"
#include "Platform/X11/X11SelectionReader.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QtConcurrentRun>

using namespace quorin;
using namespace quorin::bench;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until `future` has finished.
template<typename T>
void waitFor(const QFuture<T> &future)
{
    QEventLoop loop;
    continueOn(&loop, future, [&](const QFuture<T> &) { loop.quit(); });
    if (!future.isFinished())
        loop.exec();
}

// Runs the event loop for `duration`.
void pause(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

struct ReadSizes {
    qsizetype list = -1;
    qsizetype text = -1;
};

// Another application's reads of the clipboard, on a thread and a
// connection of their own: the list, then the text.
ReadSizes readAsOtherApplications()
{
    ReadSizes sizes;
    const auto connection = X11Connection::open();
    if (!connection)
        return sizes;
    X11SelectionReader::Options options;
    options.sizeLimit = qint64(1) << 30;
    options.deadline = 600s;
    options.stallTimeout = 60s;
    X11SelectionReader reader(*connection, "CLIPBOARD", options);
    if (auto list = reader.read("text/uri-list"); list.status == X11SelectionReader::Status::ok)
        sizes.list = list.data.size();
    if (auto text = reader.read("text/plain"); text.status == X11SelectionReader::Status::ok)
        sizes.text = text.data.size();
    return sizes;
}

void BM_PasteStall_FileList(benchmark::State &state)
{
    const PasteboardClient pasteboard =
        livePasteboardClient([] { return false; }, std::make_shared<AppIdResolver>(), X11Clipboard::Options{});
    CaptureRoad road(CaptureRoad::noThumbnails(), std::nullopt, pasteboard);
    ID<ClipboardItem> item;
    {
        // Stored as a capture of the list is.
        std::optional<RawCapture> copied = copiedFiles(uriList(state.range(0), 1));
        item = road.repository().upsertByHash(*classify(copied->representations), std::nullopt,
                                              QDateTime::currentDateTimeUtc());
    }

    EventTimes times;
    EventTimes later;
    LoopGaps gaps;
    LoopGaps gapsLater;
    ReadSizes sizes;
    double leftMiB = 0;
    double anonymousLeftMiB = 0;
    double peakMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        returnFreedMemory();
        const qint64 before = residentBytes("VmRSS:");
        const qint64 anonymousBefore = residentBytes("RssAnon:");
        resetPeakResident();
        auto engine = pasteEngine(road.repository(), pasteboard);
        state.ResumeTiming();
        times.start();
        gaps.start();
        const PasteRequest request{item,         false,        PasteMode::copyOnly,
                                   std::nullopt, std::nullopt, URLCleaningMode::automatic};
        waitFor(engine->perform(request));
        // The monitor's look at the write, which it is notified of.
        pause(500ms);
        const QFuture<ReadSizes> reads = QtConcurrent::run(readAsOtherApplications);
        waitFor(reads);
        sizes = reads.result();
        gaps.stop();
        times.stop();
        state.PauseTiming();
        // The pause after it, in which the engine gives the freed memory back.
        later.start();
        gapsLater.start();
        pause(PasteEngine::trimDelay + 500ms);
        gapsLater.stop();
        later.stop();
        engine.reset(); // waits for what it frees on its workers
        leftMiB = double(residentBytes("VmRSS:") - before) / (1 << 20);
        anonymousLeftMiB = double(residentBytes("RssAnon:") - anonymousBefore) / (1 << 20);
        peakMiB = double(residentBytes("VmHWM:") - before) / (1 << 20);
        state.ResumeTiming();
    }
    if (sizes.list <= 0)
        state.SkipWithError("the list could not be read from the clipboard");
    state.counters["longest_gap_ms"] = gaps.longestMs();
    state.counters["after_paste_gap_ms"] = gapsLater.longestMs();
    state.counters["longest_stall_ms"] = times.longestMs();
    state.counters["longest_stall_cpu_ms"] = times.longestCpuMs();
    state.counters["after_paste_stall_ms"] = later.longestMs();
    state.counters["resident_left_MiB"] = leftMiB;
    state.counters["anonymous_left_MiB"] = anonymousLeftMiB;
    state.counters["resident_peak_MiB"] = peakMiB;
    state.counters["list_read_MiB"] = double(sizes.list) / (1 << 20);
    state.counters["text_read_MiB"] = double(sizes.text) / (1 << 20);
}
BENCHMARK(BM_PasteStall_FileList)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Arg(100000)
    ->Arg(1500000);

} // namespace

int main(int argc, char **argv)
{
    returnLargeBlocksWhenFreed(); // as the running program does
    bench::TimedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
