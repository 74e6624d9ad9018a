// A file manager's copy of 1,500,000 files (as bench/compare-paste makes it:
// "file:///f/0000000", 19 bytes an entry) on the road of the running program
// without a display (run by hand):
//
//   build/bench/bench_huge_list
//
// BM_HugeList_Store: the capture's classification and the write of its item,
// a row for each file, into a history on disk ("stored", as the comparison
// times it less the clipboard read). BM_HugeList_ReadAhead: the paste engine's
// read ahead of the stored item, from the request until the formats a paste
// writes are made (read_ahead_ms; key_ms until the paste is done, which a
// paste of a list still being read is with the types alone, the formats
// following), and then the time to the text a text field
// reads of them (text_ms: nothing left when the read ahead made it too), each
// the mean of the iterations, with the highest peak resident memory above
// what the process held before it.
// BM_HugeList_Rows: the item's rows alone, as the history hands them over.

#include "BenchPasteEngine.h"
#include "ResidentMemory.h"

#include "ClientsLive/X11/PasteboardClientLive.h"
#include "Core/FreedMemory.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Platform/X11/X11ClipboardData.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

using namespace quorin;
using namespace quorin::bench;

namespace {

QList<RawRepresentation> fileList(qint64 count)
{
    QList<RawRepresentation> files;
    files.reserve(count);
    const QString type(PasteboardTypeID::fileURL);
    for (qint64 i = 0; i < count; ++i)
        files.append({type, "file:///f/" + QByteArray::number(i).rightJustified(7, '0')});
    return files;
}

struct History {
    QTemporaryDir folder;
    std::shared_ptr<DatabasePool> pool =
        DatabasePool::open(folder.filePath(QStringLiteral("Quorin.sqlite")), AppDatabase::configuration());
    ClipboardRepository repository = (AppDatabase::migrator().migrate(*pool), ClipboardRepository::live(pool));

    // A list of `count` files, stored as a capture of it is.
    ID<ClipboardItem> storeList(qint64 count) const
    {
        return repository.upsertByHash(*classify(fileList(count)), std::nullopt, QDateTime::currentDateTimeUtc());
    }
};

void BM_HugeList_Store(benchmark::State &state)
{
    double classifyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        History history;
        QList<RawRepresentation> files = fileList(state.range(0));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const std::optional<ClassifiedContent> content = classify(std::exchange(files, {}));
        classifyMs = double(timer.nsecsElapsed()) / 1e6;
        history.repository.upsertByHash(*content, std::nullopt, QDateTime::currentDateTimeUtc());
    }
    state.counters["classify_ms"] = classifyMs;
}
BENCHMARK(BM_HugeList_Store)->Arg(1500000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HugeList_ReadAhead(benchmark::State &state)
{
    History history;
    const ID<ClipboardItem> item = history.storeList(state.range(0));
    PasteboardClient pasteboard = PasteboardClientKey::testValue();
    pasteboard.streamedFormats = streamedFormats;
    pasteboard.streamedFormatsInParts = streamedFormatsInParts;
    std::optional<PasteboardFormats> written;
    pasteboard.writeFormats = [&](const PasteboardFormats &formats) { written = formats; };
    // Return before the read ahead ends: the clipboard is taken with the
    // types, and the formats follow when made.
    std::optional<QFuture<std::optional<PasteboardFormats>>> later;
    pasteboard.writeFormatsLater = [&](const QList<QString> &, const QFuture<std::optional<PasteboardFormats>> &made,
                                       const std::shared_ptr<PasteboardFormatsInProgress> &) { later = made; };
    // Summed over the iterations and reported as their mean: the first read
    // of a run is the one that takes fresh memory from the system.
    double keyMs = 0;
    double readAheadMs = 0;
    double textMs = 0;
    double peakMiB = 0;
    qsizetype textBytes = 0;
    for (auto _ : state) {
        returnFreedMemory();
        const qint64 before = residentBytes("VmRSS:");
        resetPeakResident();
        auto engine = pasteEngine(history.repository, pasteboard);
        const PasteRequest request{item,         false,        PasteMode::copyOnly,
                                   std::nullopt, std::nullopt, URLCleaningMode::automatic};
        QElapsedTimer timer;
        timer.start();
        engine->prepare(request);
        const QFuture<PasteOutcome> paste = engine->perform(request);
        while (!paste.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        keyMs += double(timer.nsecsElapsed()) / 1e6;
        if (later) {
            later->waitForFinished();
            written = later->takeResult();
            later.reset();
        }
        readAheadMs += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const X11ClipboardMapping::ClipboardFormats formats{written->text, written->formats, written->listText};
        textBytes = X11ClipboardData::bytes(formats, QStringLiteral("text/plain")).size();
        textMs += double(timer.nsecsElapsed()) / 1e6;
        peakMiB = std::max(peakMiB, double(residentBytes("VmHWM:") - before) / (1 << 20));
        written.reset();
        engine.reset();
    }
    state.counters["key_ms"] = benchmark::Counter(keyMs, benchmark::Counter::kAvgIterations);
    state.counters["read_ahead_ms"] = benchmark::Counter(readAheadMs, benchmark::Counter::kAvgIterations);
    state.counters["text_ms"] = benchmark::Counter(textMs, benchmark::Counter::kAvgIterations);
    state.counters["text_MiB"] = double(textBytes) / (1 << 20);
    state.counters["resident_peak_MiB"] = peakMiB;
}
BENCHMARK(BM_HugeList_ReadAhead)->Arg(1500000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The rows alone, read in the second argument's parts at once and handed to
// a visitor that only counts their bytes: what the read ahead takes at least.
void BM_HugeList_Rows(benchmark::State &state)
{
    History history;
    const ID<ClipboardItem> item = history.storeList(state.range(0));
    const int parts = int(state.range(1));
    // Each part's count on a cache line of its own.
    struct alignas(64) Count {
        qint64 bytes = 0;
    };
    std::vector<Count> counts(static_cast<size_t>(parts));
    for (auto _ : state) {
        std::fill(counts.begin(), counts.end(), Count());
        history.repository.forEachRepresentationInParts(
            item, parts,
            [&](int part, const QString &, QByteArrayView row) { counts[size_t(part)].bytes += row.size(); });
    }
    qint64 bytes = 0;
    for (const Count &count : counts)
        bytes += count.bytes;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_HugeList_Rows)
    ->Args({1500000, 1})
    ->Args({1500000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    returnLargeBlocksWhenFreed(); // as the running program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
