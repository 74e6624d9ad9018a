// The panel on a real X display, with its real root view and cards:
// - the global hot key to the painted panel: from the moment the
//   activatePanel press reaches the global shortcuts to the panel's first
//   paint that shows cards. The panel is the running program's: the live
//   services, a FloatingPanel and the panel model over an on-disk history
//   (SyntheticHistory.h) of 200 items, then of 100,000 items (200 of them
//   shown), and a pinboard of 10,000 of them. "first" builds a new panel for
//   each show, as at start; "later" shows one panel again and again. The
//   first show of the first case is the process's own first show (counter
//   first_ms). A pinboard shown again keeps its cards while the worker reads
//   it afresh;
// - choosing that pinboard's tab in the shown panel, which reads it at once:
//   from the choice to the end of the paint that shows its cards;
// - a search for a rare word (in about ten of the 100,000 items): from the
//   moment the search's debounce fires to the end of the paint that shows
//   the results (the debounce itself is a deliberate wait);
// - scrolling: Right pressed through 200 cards, from each key to the end of
//   the paint that shows the new focus; each frame of the focus animation and
//   of a wheel scroll through a pinboard of 5,000 items, from its scroll step
//   to the end of its paint;
// - many pinboards (20 and 20,000, as an import of a store with that many
//   lists can leave): the hot key to the painted panel, and Ctrl+] in the
//   shown panel, from the key to the end of the paint of the tab strip that
//   shows the next tab chosen.
//
// Needs an X display with a window manager; run it as
//   tests/support/x11-session --wm build/bench/bench_panel_show
// The counters give the median and the 95th percentile over the shows.

#include "ClientsLive/LiveServices.h"
#include "Core/Clock.h"
#include "Database/DatabasePool.h"
#include "PanelFeature/Cards/ClipCardView.h"
#include "PanelFeature/Controller/PanelController.h"
#include "PanelFeature/Model/PanelModel.h"
#include "PanelFeature/Strip/CardStripView.h"
#include "PanelFeature/TabStrip/TabStripView.h"
#include "Persistence/AppDatabase.h"
#include "QuietClients.h"
#include "SyntheticHistory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QProcess>
#include <QPropertyAnimation>
#include <QSettings>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace quorin;
using namespace quorin::bench;

namespace {

constexpr int shows = 30;

// The live services over preferences in a folder of their own. Made by
// main() after the application object, and gone before it.
struct Services {
    QTemporaryDir folder;
    SettingsStore settings{
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat)};
    LiveServices live = LiveServices::build(settings, {.deleteHistoryItem = [](const ID<ClipboardItem> &) {}});

    ~Services() { live.http->shutdown(); }
};

Services *sharedServices = nullptr;

// When the last activatePanel press reached the global shortcuts.
QElapsedTimer elapsed;
std::optional<qint64> pressedAt;

// The live shortcuts, with the arrival of each activatePanel press noted
// before the panel hears of it.
HotkeyClient timedHotkeys(const HotkeyClient &live)
{
    HotkeyClient timed = live;
    timed.events = [live](AppShortcut shortcut, std::function<void()> onPress) {
        return live.events(shortcut, [shortcut, onPress = std::move(onPress)] {
            if (shortcut == AppShortcut::activatePanel)
                pressedAt = elapsed.nsecsElapsed();
            onPress();
        });
    };
    return timed;
}

// The system clock, noting when the search's debounce fires.
class TimedClock final : public Clock {
public:
    QDateTime now() const override { return m_system.now(); }
    qint64 nanosecondsSinceEpoch() const override { return m_system.nanosecondsSinceEpoch(); }
    Duration uptime() const override { return m_system.uptime(); }
    void sleepFor(Duration delay) override { m_system.sleepFor(delay); }
    TimerHandle schedule(Duration delay, std::function<void()> action) override
    {
        if (delay != searchDebounce)
            return m_system.schedule(delay, std::move(action));
        return m_system.schedule(delay, [action = std::move(action)] {
            debounceFiredAt = elapsed.nsecsElapsed();
            action();
        });
    }

    static constexpr Duration searchDebounce = std::chrono::milliseconds(150);
    static inline std::optional<qint64> debounceFiredAt;

private:
    SystemClock m_system;
};

std::unique_ptr<PanelController> makePanel(const ClipboardRepository &repository)
{
    const LiveServices &live = sharedServices->live;
    PanelController::Parameters parameters = quietPanel();
    parameters.repository = repository;
    parameters.frontmost = live.frontmostApp;
    parameters.appIcon = live.appIcon;
    parameters.favicon = live.favicon;
    parameters.cardLayout = PanelCardLayout::standard;
    parameters.interpret = InterpretClient::disabled();
    parameters.mapSnapshot = MapSnapshotClient::disabled();
    parameters.imageConversion = live.imageConversion;
    parameters.linkMetadata = live.linkMetadata;
    parameters.hotkey = timedHotkeys(live.hotkey);
    parameters.dragFile = live.dragFile;
    parameters.dragFormats = live.pasteboard.dragFormats;
    parameters.quickLook = live.panelQuickLook;
    parameters.clock = std::make_shared<TimedClock>();
    parameters.focus = live.focus;
    parameters.pointerState = live.pointerState;
    parameters.environment = PanelController::Environment::live(live.windowSystem, live.http->pool());
    return std::make_unique<PanelController>(std::move(parameters));
}

// Presses Super+Shift+V with XTest and waits for the panel's first paint
// with cards: the time from the press's arrival, in nanoseconds.
qint64 showByHotKey(PanelController &panel)
{
    std::optional<qint64> paintedAt;
    const QMetaObject::Connection connection = QObject::connect(&panel.rootView(), &PanelRootView::cardsPainted, [&] {
        if (!paintedAt && pressedAt)
            paintedAt = elapsed.nsecsElapsed();
    });
    pressedAt.reset();
    QProcess press;
    press.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")});
    while (!paintedAt)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QObject::disconnect(connection);
    press.waitForFinished();
    return *paintedAt - *pressedAt;
}

void hide(PanelController &panel)
{
    panel.hide(false);
    // The window system hears of it before the next press.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// The median, 95th percentile and maximum of `nanoseconds`, in milliseconds.
void report(benchmark::State &state, std::vector<qint64> nanoseconds)
{
    if (nanoseconds.empty())
        return;
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const auto at = [&](double fraction) {
        const size_t index = std::min(nanoseconds.size() - 1, size_t(fraction * double(nanoseconds.size())));
        return double(nanoseconds[index]) / 1e6;
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = double(nanoseconds.back()) / 1e6;
}

// Shows the panel that `panelForShow` gives once per iteration, and reports
// the median and the 95th percentile of the shows.
void measureShows(benchmark::State &state, const std::function<PanelController &()> &panelForShow)
{
    std::vector<qint64> nanoseconds;
    for (auto _ : state) {
        state.PauseTiming();
        PanelController &panel = panelForShow();
        state.ResumeTiming();
        const qint64 time = showByHotKey(panel);
        state.SetIterationTime(double(time) / 1e9);
        nanoseconds.push_back(time);
        hide(panel);
    }
    // In the first case run, the process's very first show.
    state.counters["first_ms"] = double(nanoseconds.front()) / 1e6;
    report(state, nanoseconds);
}

void BM_FirstShow(benchmark::State &state)
{
    const History &h = history(state.range(0));
    std::unique_ptr<PanelController> panel;
    measureShows(state, [&]() -> PanelController & {
        panel.reset();
        panel = makePanel(h.repository);
        QCoreApplication::processEvents();
        return *panel;
    });
}
BENCHMARK(BM_FirstShow)->Arg(200)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(shows);

void BM_LaterShow(benchmark::State &state)
{
    const History &h = history(state.range(0));
    const std::unique_ptr<PanelController> panel = makePanel(h.repository);
    // The first show, not measured here.
    showByHotKey(*panel);
    hide(*panel);
    measureShows(state, [&]() -> PanelController & { return *panel; });
}
BENCHMARK(BM_LaterShow)->Arg(200)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(shows);

// A copy of the history of `itemCount` items in `folder`, opened.
History openCopy(qint64 itemCount, const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("Quorin.sqlite"));
    QFile::copy(historyFile(itemCount), path);
    History opened;
    opened.pool = DatabasePool::open(path, AppDatabase::configuration());
    AppDatabase::migrator().migrate(*opened.pool);
    opened.repository = ClipboardRepository::live(opened.pool);
    return opened;
}

// The 100,000-item history with a pinboard of its `size` newest items, in a
// copy of its own (built once per size and process).
History &pinboardHistory(qint64 size)
{
    static std::map<qint64, History> built;
    static std::map<qint64, std::unique_ptr<QTemporaryDir>> folders;
    if (const auto found = built.find(size); found != built.end())
        return found->second;
    auto folder = std::make_unique<QTemporaryDir>();
    History opened = openCopy(100'000, *folder);
    const Pinboard board = opened.repository.createPinboard(QStringLiteral("Big"), QStringLiteral("#007AFF"));
    const QList<ClipboardItem> items = opened.repository.recentItems(size);
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        opened.repository.addToPinboard(it->id(), board.id());
    folders.emplace(size, std::move(folder));
    return built.emplace(size, std::move(opened)).first->second;
}

// A panel shown once (not measured) on the pinboard tab.
std::unique_ptr<PanelController> pinboardPanel(History &h)
{
    std::unique_ptr<PanelController> panel = makePanel(h.repository);
    panel->model().reloadPinboards();
    panel->model().selectTab(panel->model().tabs().at(1));
    showByHotKey(*panel);
    return panel;
}

void BM_PinboardShow(benchmark::State &state)
{
    History &h = pinboardHistory(state.range(0));
    const std::unique_ptr<PanelController> panel = pinboardPanel(h);
    hide(*panel);
    measureShows(state, [&]() -> PanelController & {
        panel->model().selectTab(panel->model().tabs().at(1));
        return *panel;
    });
}
BENCHMARK(BM_PinboardShow)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(shows);

// Runs the event loop until `done` holds.
void processUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// Notes the end of each paint of a widget: the event filter sees the paint
// start, and the event loop's next turn comes after it.
struct PaintWatch : QObject {
    explicit PaintWatch(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

void BM_PinboardTabSwitch(benchmark::State &state)
{
    History &h = pinboardHistory(state.range(0));
    const std::unique_ptr<PanelController> panel = makePanel(h.repository);
    PanelModel &model = panel->model();
    model.reloadPinboards();
    showByHotKey(*panel);
    PaintWatch strip(*panel->rootView().strip());
    std::vector<qint64> nanoseconds;
    for (auto _ : state) {
        state.PauseTiming();
        model.selectTab(PanelTab::history());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const int before = strip.paints;
        const qint64 start = elapsed.nsecsElapsed();
        model.selectTab(model.tabs().at(1));
        processUntil([&] { return strip.paints > before; });
        QCoreApplication::processEvents();
        const qint64 time = elapsed.nsecsElapsed() - start;
        state.SetIterationTime(double(time) / 1e9);
        nanoseconds.push_back(time);
    }
    state.counters["items"] = double(model.visibleItems().size());
    report(state, nanoseconds);
    hide(*panel);
}
BENCHMARK(BM_PinboardTabSwitch)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(shows);

void BM_Search(benchmark::State &state)
{
    const History &h = history(100'000);
    const std::unique_ptr<PanelController> panel = makePanel(h.repository);
    showByHotKey(*panel);
    PanelModel &model = panel->model();
    PaintWatch strip(*panel->rootView().strip());
    std::vector<qint64> nanoseconds;
    for (auto _ : state) {
        TimedClock::debounceFiredAt.reset();
        // The paints before the results, noted when they arrive.
        std::optional<int> paintsBefore;
        const QMetaObject::Connection connection =
            QObject::connect(&model, &PanelModel::visibleItemsChanged, [&] { paintsBefore = strip.paints; });
        model.setSearchText(QStringLiteral("rareword"));
        processUntil([&] { return paintsBefore && strip.paints > *paintsBefore; });
        QObject::disconnect(connection);
        QCoreApplication::processEvents();
        const qint64 time = elapsed.nsecsElapsed() - *TimedClock::debounceFiredAt;
        state.SetIterationTime(double(time) / 1e9);
        nanoseconds.push_back(time);
        state.counters["results"] = double(model.visibleItems().size());
        state.PauseTiming();
        bool applied = false;
        const QMetaObject::Connection back =
            QObject::connect(&model, &PanelModel::visibleItemsChanged, [&] { applied = true; });
        model.setSearchText(QString());
        processUntil([&] { return applied; });
        QObject::disconnect(back);
        state.ResumeTiming();
    }
    report(state, nanoseconds);
    hide(*panel);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(shows);

// Right, sent as the window system would, through 200 cards.
void BM_FocusThroughCards(benchmark::State &state)
{
    const History &h = history(100'000);
    const std::unique_ptr<PanelController> panel = makePanel(h.repository);
    std::vector<qint64> nanoseconds;
    for (auto _ : state) {
        state.PauseTiming();
        showByHotKey(*panel);
        // Settled: the slide is over and the panel has the focus.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        state.ResumeTiming();
        PanelModel &model = panel->model();
        QWindow *window = panel->rootView().window()->windowHandle();
        for (int step = 0; step < 199; ++step) {
            const qint64 start = elapsed.nsecsElapsed();
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &right);
            const qsizetype focused = model.focusedIndex().value_or(0);
            ClipCardWrapper *wrapper = panel->rootView().strip()->wrapperOf(model.visibleItems().at(focused).id());
            if (!wrapper)
                continue;
            const int before = wrapper->card()->paintCount();
            processUntil([&] { return wrapper->card()->paintCount() > before; });
            nanoseconds.push_back(elapsed.nsecsElapsed() - start);
        }
        state.PauseTiming();
        hide(*panel);
        state.ResumeTiming();
    }
    report(state, nanoseconds);
    state.counters["keys"] = double(nanoseconds.size());
}
BENCHMARK(BM_FocusThroughCards)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each frame of the focus animation and of a wheel scroll through a
// pinboard of 5,000 items.
void BM_ScrollFrames(benchmark::State &state)
{
    History &h = pinboardHistory(5'000);
    const std::unique_ptr<PanelController> panel = pinboardPanel(h);
    CardStripView &strip = *panel->rootView().strip();
    PaintWatch watch(strip);
    std::vector<qint64> animationFrames;
    std::vector<qint64> wheelFrames;
    for (auto _ : state) {
        // The animation: to a card 20 further, frame by frame.
        PanelModel &model = panel->model();
        for (int jump = 0; jump < 20; ++jump) {
            std::optional<qint64> stepAt;
            model.moveFocus(20);
            QPropertyAnimation *animation = strip.scrollAnimation();
            if (!animation)
                break;
            QObject::connect(animation, &QVariantAnimation::valueChanged, [&] { stepAt = elapsed.nsecsElapsed(); });
            while (strip.scrollAnimation()) {
                const int before = watch.paints;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                if (stepAt && watch.paints > before) {
                    animationFrames.push_back(elapsed.nsecsElapsed() - *stepAt);
                    stepAt.reset();
                }
            }
        }
        // The wheel: one notch at a time from the start to the end.
        strip.setOffset(0);
        QCoreApplication::processEvents();
        const QPointF at(strip.width() / 2.0, strip.height() / 2.0);
        while (strip.offset() < StripGeometry::maximumOffset(5'000, strip.cardSize().width(), strip.width())
               && wheelFrames.size() < 2'000) {
            const qint64 start = elapsed.nsecsElapsed();
            QWheelEvent wheel(at, strip.mapToGlobal(at), QPoint(), QPoint(0, -120 * 4), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            const int before = watch.paints;
            QCoreApplication::sendEvent(&strip, &wheel);
            processUntil([&] { return watch.paints > before; });
            QCoreApplication::processEvents();
            wheelFrames.push_back(elapsed.nsecsElapsed() - start);
        }
    }
    std::vector<qint64> all = animationFrames;
    all.insert(all.end(), wheelFrames.begin(), wheelFrames.end());
    report(state, all);
    state.counters["animation_frames"] = double(animationFrames.size());
    state.counters["wheel_frames"] = double(wheelFrames.size());
    std::sort(animationFrames.begin(), animationFrames.end());
    std::sort(wheelFrames.begin(), wheelFrames.end());
    if (!animationFrames.empty())
        state.counters["animation_p95_ms"] =
            double(animationFrames[std::min(animationFrames.size() - 1, animationFrames.size() * 95 / 100)]) / 1e6;
    if (!wheelFrames.empty())
        state.counters["wheel_p95_ms"] =
            double(wheelFrames[std::min(wheelFrames.size() - 1, wheelFrames.size() * 95 / 100)]) / 1e6;
    hide(*panel);
}
BENCHMARK(BM_ScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 200-item history with `count` pinboards (empty ones, named like
// lists), in a copy of its own (built once per count and process).
History &manyPinboardsHistory(qint64 count)
{
    static std::map<qint64, History> built;
    static std::map<qint64, std::unique_ptr<QTemporaryDir>> folders;
    if (const auto found = built.find(count); found != built.end())
        return found->second;
    auto folder = std::make_unique<QTemporaryDir>();
    History opened = openCopy(200, *folder);
    for (qint64 i = 0; i < count; ++i)
        opened.repository.createPinboard(QStringLiteral("Imported list %1").arg(i), QStringLiteral("#007AFF"));
    folders.emplace(count, std::move(folder));
    return built.emplace(count, std::move(opened)).first->second;
}

void BM_ManyPinboardsShow(benchmark::State &state)
{
    History &h = manyPinboardsHistory(state.range(0));
    const std::unique_ptr<PanelController> panel = makePanel(h.repository);
    // The first show, reported apart.
    const qint64 first = showByHotKey(*panel);
    hide(*panel);
    measureShows(state, [&]() -> PanelController & { return *panel; });
    state.counters["first_ms"] = double(first) / 1e6;
}
BENCHMARK(BM_ManyPinboardsShow)->Arg(20)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Counts the paints of a widget and of everything inside it.
struct TreePaintWatch : QObject {
    explicit TreePaintWatch(QWidget &root) : root(root) { QCoreApplication::instance()->installEventFilter(this); }
    ~TreePaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto *widget = qobject_cast<QWidget *>(object);
            if (widget && (widget == &root || root.isAncestorOf(widget)))
                ++paints;
        }
        return false;
    }
    QWidget &root;
    int paints = 0;
};

void BM_ManyPinboardsNextTab(benchmark::State &state)
{
    History &h = manyPinboardsHistory(state.range(0));
    const std::unique_ptr<PanelController> panel = makePanel(h.repository);
    showByHotKey(*panel);
    // Settled: the slide is over and the panel has the focus.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QWindow *window = panel->rootView().window()->windowHandle();
    TreePaintWatch tabs(*panel->rootView().tabStrip());
    std::vector<qint64> nanoseconds;
    for (auto _ : state) {
        const PanelTab before = panel->model().selectedTab();
        const int paints = tabs.paints;
        const qint64 start = elapsed.nsecsElapsed();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_BracketRight, Qt::ControlModifier, QStringLiteral("]"));
        QCoreApplication::sendEvent(window, &press);
        processUntil([&] { return tabs.paints > paints; });
        QCoreApplication::processEvents();
        const qint64 time = elapsed.nsecsElapsed() - start;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_BracketRight, Qt::ControlModifier, QStringLiteral("]"));
        QCoreApplication::sendEvent(window, &release);
        if (panel->model().selectedTab() == before)
            state.SkipWithError("Ctrl+] chose no other tab");
        state.SetIterationTime(double(time) / 1e9);
        nanoseconds.push_back(time);
    }
    report(state, nanoseconds);
    hide(*panel);
}
BENCHMARK(BM_ManyPinboardsNextTab)
    ->Arg(20)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(shows);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        std::fputs("bench_panel_show needs an X display: tests/support/x11-session --wm bench_panel_show\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    // One log line per show would drown the results.
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorin.Quorin.*.info=false"));
    Services services;
    sharedServices = &services;
    elapsed.start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
