// The global hot key to the painted panel, on a real X display: from the
// moment the activatePanel press reaches the global shortcuts to the end of
// the panel's first paint that shows cards. The panel is the running
// program's: the live services, a FloatingPanel and the panel model over an
// on-disk history (SyntheticHistory.h) of 200 items, then of 100,000 items
// (200 of them shown). "first" builds a new panel for each show, as at
// start; "later" shows one panel again and again. The first show of the
// first case is the process's own first show (counter first_ms).
//
// Needs an X display with a window manager; run it as
//   tests/support/x11-session --wm build/bench/bench_panel_show
// The counters give the median and the 95th percentile over the shows.

#include "ClientsLive/LiveServices.h"
#include "Core/Clock.h"
#include "PanelFeature/PanelController.h"
#include "SyntheticHistory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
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

std::unique_ptr<PanelController> makePanel(const ClipboardRepository &repository)
{
    const LiveServices &live = sharedServices->live;
    return std::make_unique<PanelController>(
        PanelController::Parameters{
            .repository = repository,
            .frontmost = live.frontmostApp,
            .appIcon = live.appIcon,
            .favicon = live.favicon,
            .cardLayout = PanelCardLayout::standard,
            .interpret = InterpretClient::disabled(),
            .mapSnapshot = MapSnapshotClient::disabled(),
            .imageConversion = live.imageConversion,
            .linkMetadata = live.linkMetadata,
            .hotkey = timedHotkeys(live.hotkey),
            .dragFile = live.dragFile,
            .dragFormats = live.pasteboard.dragFormats,
            .quickLook = live.panelQuickLook,
            .writeImagePayload = [](const PasteboardPayload &) {},
            .loadImageConversionOptions = [] { return ImageConversionOptions::standard(); },
            .saveImageConversionOptions = [](const ImageConversionOptions &) {},
            .performPaste = [](const PasteRequest &) { return QtFuture::makeReadyFuture(PasteOutcome::failed()); },
            .alwaysPlainText = [] { return false; },
            .pasteMode = [] { return PasteMode::directPaste; },
            .cleanTrackingParametersByDefault = [] { return true; },
            .quickPasteModifier = [] { return QuickPasteModifier::command; },
            .plainTextModifier = [] { return PlainTextModifier::option; },
            .clock = SystemClock::shared(),
        },
        live.focus, live.pointerState, PanelController::Environment::live(live.windowSystem, live.http->pool()));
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
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const auto at = [&](double fraction) {
        const size_t index = std::min(nanoseconds.size() - 1, size_t(fraction * double(nanoseconds.size())));
        return double(nanoseconds[index]) / 1e6;
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = double(nanoseconds.back()) / 1e6;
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
