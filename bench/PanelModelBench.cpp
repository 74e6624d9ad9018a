// The panel model over the synthetic histories of 100,000 and 1,000,000 items
// (SyntheticHistory.h): opening on the history tab, a search for "commonword"
// from the search field to the strip, opening on a pinboard of 200 items, a
// reload that finds what is shown, and the longest stall of the GUI thread
// while a query is typed a key at a time.
//
// Compare with bench_repository's BM_RecentItems200 and BM_SearchCommonWord,
// the repository's own time for the same lists.

#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "PanelFeature/Model/PanelModel.h"
#include "SyntheticHistory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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
