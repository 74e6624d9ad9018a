// The panel model over the synthetic histories of 100,000 and 1,000,000 items
// (SyntheticHistory.h): opening on the history tab, a search for "commonword"
// from the search field to the strip, opening on a pinboard of 200 items, a
// reload that finds what is shown, and the longest stall of the GUI thread
// while a query is typed a key at a time.
//
// Compare with bench_repository's BM_RecentItems200 and BM_SearchCommonWord,
// the repository's own time for the same lists.
//
// BM_DeleteHugeList: a card of 1,500,000 files deleted from the panel, in a
// history of its own on disk, while the panel is read again every 100 ms:
// /0 as the repository's deletion runs when the GUI thread calls it, /1 as
// the model deletes the card, /2 as /1 with another card renamed 100 ms
// after (a write that the history's writer takes only once the deletion has
// committed); the time the GUI thread spent in the call
// (call_ms), the longest gap between two passes of its event loop until the
// item's row was gone (longest_gap_ms), the deletion's whole time
// (deleted_ms) and the write-ahead log's largest size meanwhile (wal_MiB),
// each the largest of the runs, and the longest gap of the idle GUI thread
// over a second after (idle_gap_ms), what the machine itself adds.

#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "GuiEventTimes.h"
#include "Persistence/AppDatabase.h"
#include "PanelFeature/Model/PanelModel.h"
#include "SyntheticHistory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <optional>

using namespace quorin;
using namespace quorin::bench;
using namespace std::chrono_literals;

namespace {

// Searches applied so far, counted from the model's own log line.
std::atomic<int> appliedSearches = 0;

void countSearches(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, lcPerf().categoryName()) == 0
        && message.startsWith(QLatin1String("reload mode=search")))
        ++appliedSearches;
}

QThreadPool &networkPool()
{
    static QThreadPool pool;
    return pool;
}

std::unique_ptr<PanelModel> makeModel(const History &h, std::shared_ptr<Clock> clock)
{
    return std::make_unique<PanelModel>(PanelModel::Parameters{
        .repository = h.repository,
        .interpret = InterpretClient::disabled(),
        .mapSnapshot = MapSnapshotClient::disabled(),
        .imageConversion = ImageConversionClient{[](const QList<RawRepresentation> &) -> ImageDimensions { return {}; },
                                                 [](const QList<RawRepresentation> &, const ImageConversionOptions &) {
                                                     return ConvertedImage{};
                                                 }},
        .writeImagePayload = [](const PasteboardPayload &) {},
        .loadImageConversionOptions = [] { return ImageConversionOptions::standard(); },
        .saveImageConversionOptions = [](const ImageConversionOptions &) {},
        .performPaste = [](const PasteRequest &) { return QtFuture::makeReadyFuture(PasteOutcome::failed()); },
        .preparePaste = {},
        .isPlainTextModifierDown = [] { return false; },
        .preferences = [] { return PanelPreferences{.cleansLinksByDefault = true}; },
        .clock = std::move(clock),
        .now = [] { return historyEnd; },
        .recentLimit = 200,
        .searchLimit = 200,
        .debounce = 150ms,
        .observationDebounce = 80ms,
        .onClose = [] {},
        .executors = PanelExecutors::live(&networkPool()),
    });
}

// Waits on the event loop until the model has applied one more search.
void waitForSearch(int before)
{
    while (appliedSearches.load() == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_OpenHistoryTab(benchmark::State &state)
{
    const auto model = makeModel(history(state.range(0)), std::make_shared<ManualClock>());
    for (auto _ : state)
        model->open();
    state.counters["items"] = double(model->visibleItems().size());
}

// From the search field's debounce to the result on the strip: the parse,
// the hop to a worker, the ranked search and the result applied.
void BM_SearchCommonWord(benchmark::State &state)
{
    const auto clock = std::make_shared<ManualClock>();
    const auto model = makeModel(history(state.range(0)), clock);
    model->open();
    for (auto _ : state) {
        const int before = appliedSearches.load();
        model->setSearchText(QStringLiteral("commonword"));
        clock->advance(150ms);
        waitForSearch(before);
    }
    state.counters["items"] = double(model->visibleItems().size());
}

void BM_OpenPinboard200(benchmark::State &state)
{
    History &h = history(state.range(0));
    const Pinboard pinboard = h.repository.createPinboard(QStringLiteral("Bench"), QStringLiteral("#FF3B30"));
    const QList<ClipboardItem> recent = h.repository.recentItems(200);
    for (const ClipboardItem &item : recent)
        h.repository.addToPinboard(item.id(), pinboard.id());
    const auto model = makeModel(h, std::make_shared<ManualClock>());
    model->open();
    model->selectTab(PanelTab::pinboard(pinboard.id()));
    for (auto _ : state)
        model->open();
    state.counters["items"] = double(model->visibleItems().size());
    // The timed loop has ended: this is not measured.
    h.repository.deletePinboard(pinboard.id());
}

void BM_ReloadUnchanged(benchmark::State &state)
{
    const auto model = makeModel(history(state.range(0)), std::make_shared<ManualClock>());
    model->open();
    for (auto _ : state)
        model->reload(model->focusedItem()->id());
}

// The longest gap between two runs of a 1 ms timer on an idle GUI thread
// over `duration`: what the machine itself adds to the gaps measured below.
qint64 longestIdleGap(std::chrono::milliseconds duration)
{
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    ticker.start(1);
    while (elapsed.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longestGap;
}

// Types "everyword" a key every 200 ms (each prefix is searched: every item
// matches it) while a 1 ms timer on the GUI thread notes the longest gap
// between two of its runs. Real time, real timers.
void BM_TypingStall(benchmark::State &state)
{
    const auto model = makeModel(history(state.range(0)), SystemClock::shared());
    model->open();
    const QString query = QStringLiteral("everyword");
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        int typed = 0;
        // Searches applied once the last key's search has started (older
        // ones are dropped from then on).
        std::optional<int> beforeLast;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            model->setSearchText(query.left(++typed));
            if (typed < query.size())
                return;
            keys.stop();
            QTimer::singleShot(200, [&] { beforeLast = appliedSearches.load(); });
        });
        const int before = appliedSearches.load();
        sinceTick.start();
        ticker.start(1);
        keys.start(200);
        while (!beforeLast || appliedSearches.load() == *beforeLast)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        state.counters["longest_gap_ms"] = double(longestGap);
        state.counters["idle_gap_ms"] = double(longestIdleGap(2s));
        state.counters["searches"] = double(appliedSearches.load() - before);
    }
}

void BM_DeleteHugeList(benchmark::State &state)
{
    const bool fromModel = state.range(0) >= 1;
    const bool renames = state.range(0) == 2;
    const qint64 fileCount = 1500000;
    double callMs = 0, gapMs = 0, deletedMs = 0, walMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Quorin.sqlite"));
        History h;
        h.pool = DatabasePool::open(path, AppDatabase::configuration());
        AppDatabase::migrator().migrate(*h.pool);
        h.repository = ClipboardRepository::live(h.pool);
        QList<RawRepresentation> files;
        files.reserve(fileCount);
        for (qint64 i = 0; i < fileCount; ++i)
            files.append({QString(PasteboardTypeID::fileURL), "file:///f/" + QByteArray::number(i).rightJustified(7, '0')});
        const ID<ClipboardItem> other = h.repository.upsertByHash(
            *classify({{QString(PasteboardTypeID::plainText), "another card"}}), std::nullopt, historyEnd.addSecs(-60));
        const ID<ClipboardItem> list =
            h.repository.upsertByHash(*classify(std::exchange(files, {})), std::nullopt, historyEnd);
        const auto model = makeModel(h, SystemClock::shared());
        model->open();
        const QFileInfo wal(path + QStringLiteral("-wal"));
        qint64 walPeak = 0;
        const auto noteWal = [&] {
            QFileInfo now(wal);
            now.refresh();
            walPeak = std::max(walPeak, now.exists() ? now.size() : 0);
        };
        QTimer browse;
        bool renamed = !renames;
        QObject::connect(&browse, &QTimer::timeout, [&] {
            if (!std::exchange(renamed, true))
                model->renameItem(*h.repository.item(other), QStringLiteral("Renamed"));
            model->reload();
            noteWal();
        });
        state.ResumeTiming();

        LoopGaps gaps;
        gaps.start();
        browse.start(100);
        QElapsedTimer timer;
        timer.start();
        if (fromModel)
            model->deleteItem(*h.repository.item(list));
        else
            h.repository.deleteItem(list);
        callMs = std::max(callMs, double(timer.nsecsElapsed()) / 1e6);
        while (h.repository.item(list))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        deletedMs = std::max(deletedMs, double(timer.nsecsElapsed()) / 1e6);
        gaps.stop();
        browse.stop();
        noteWal();
        gapMs = std::max(gapMs, gaps.longestMs());
        walMiB = std::max(walMiB, double(walPeak) / (1 << 20));
    }
    state.counters["call_ms"] = callMs;
    state.counters["longest_gap_ms"] = gapMs;
    state.counters["deleted_ms"] = deletedMs;
    state.counters["wal_MiB"] = walMiB;
    state.counters["idle_gap_ms"] = double(longestIdleGap(1s));
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_OpenHistoryTab)->Apply(sizes);
BENCHMARK(BM_SearchCommonWord)->Apply(sizes);
BENCHMARK(BM_OpenPinboard200)->Apply(sizes);
BENCHMARK(BM_ReloadUnchanged)->Apply(sizes);
BENCHMARK(BM_TypingStall)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_DeleteHugeList)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(countSearches);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
