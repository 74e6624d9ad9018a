// The settings window: the first show() to the first paint, a tab switch,
// and the two history operations the GUI thread waits for (changing the
// retention, clearing the history) on a copy of the synthetic history of
// 100,000 items. Runs on the offscreen platform unless a display is named.

#include "SyntheticHistory.h"

#include "Core/ManualClock.h"
#include "Persistence/AppDatabase.h"
#include "SettingsFeature/SettingsWindowController.h"
#include "Sync/Engine/SyncActivationError.h"

#include "WidgetBenchmarks.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <memory>

using namespace quorin;

namespace {

// Services that answer at once, as the live ones do on Linux.
struct Services {
    // Declared before settings because members are built in order: the folder must exist before
    // the INI file inside it is opened.
    QTemporaryDir folder;
    // The settings live in an INI file in the temporary folder, so a run never reads or writes the
    // user's own settings.
    SettingsStore settings{
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat)};
    // Sync is not set up: it stays off.
    std::shared_ptr<SyncService> sync = std::make_shared<SyncService>(
        settings,
        []() -> EngineControl { throw SyncActivationError::missingEntitlement(QStringLiteral("Sync is not set up.")); },
        [] { return QDateTime::currentDateTimeUtc(); });

    // Builds a settings window controller over the given repository and clock. The hotkey, login,
    // bundle, icon and summary clients give fixed answers and act on nothing. Each call gives a
    // new controller that shares this object's settings and sync service.
    std::unique_ptr<SettingsWindowController> controller(ClipboardRepository repository, std::shared_ptr<Clock> clock)
    {
        HotkeyClient hotkeys{
            .events = [](AppShortcut, std::function<void()>) { return Subscription(); },
            .shortcut =
                [](const QString &) {
                    // Every shortcut name reads back the same stored shortcut.
                    return std::optional(StoredShortcut{9, 4608});
                },
            .setShortcut = [](const QString &, const std::optional<StoredShortcut> &) {},
            .isTaken = [](const QString &) { return false; },
            .takenChanged = [](std::function<void()>) { return Subscription(); },
            .setPaused = [](bool) {},
            .keysymForScanCode = [](quint32) { return std::optional<quint32>(); },
            .holdKeysAfter = [](AppShortcut, std::function<bool()>) {},
            .releaseHeldKeys = [](QObject *) {},
        };
        // The pasteboard client is the test value of its key. Every other client is written out
        // here.
        return std::make_unique<SettingsWindowController>(
            SettingsWindowController::Parameters{
                .model =
                    {
                        .settings = settings,
                        .sync = sync,
                        .repository = std::move(repository),
                        .launchAtLogin = LaunchAtLoginClient{.status = [] { return LaunchAtLoginStatus::disabled; },
                                                             .setEnabled = [](bool) {},
                                                             .openLoginItemsSettings = [] {}},
                        .appBundle = AppBundleClient{
                            .bundleURL = [] { return QUrl::fromLocalFile(QStringLiteral("/usr/bin/quorin")); },
                            .showInFinder = [] {}},
                        .pasteboard = PasteboardClientKey::testValue(),
                        .appIcon =
                            AppIconClient{.icon = [](const std::optional<QString> &, double,
                                                     double) { return std::optional<QImage>(); },
                                          .displayName = [](const QString &) { return std::optional<QString>(); },
                                          .installedApplications = [] { return QList<InstalledApplication>(); },
                                          .sameApplications = [](const QSet<QString> &ids) { return ids; }},
                        .summary =
                            SummaryClient{.availability = [] { return SummaryModelAvailability::deviceNotEligible; },
                                          .summarize = [](const QString &) { return std::optional<QString>(); }},
                        .shortcutNames = ShortcutNames{QStringLiteral("activatePanel"), QStringLiteral("nextPinboard"),
                                                       QStringLiteral("previousPinboard")},
                        .clock = std::move(clock),
                    },
                .hotkeys = hotkeys,
            });
    }
};

// Processes events until `widget` has been painted once more.
class PaintWatch : public QObject {
public:
    // The filter is installed here and removed in the destructor. This lets a temporary, as in
    // PaintWatch(window).wait(), watch for exactly the span of that one expression.
    explicit PaintWatch(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override { m_widget->removeEventFilter(this); }

    void wait()
    {
        // Never returns if no paint reaches the widget. Each pass waits at most 5 ms for events.
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        // Returns false, so the paint still reaches the widget and is drawn.
        return false;
    }

private:
    QWidget *const m_widget;
    // Never reset: a watch notes one paint only, which is why BM_TabSwitch makes a new one on each
    // iteration.
    bool m_painted = false;
};

// A new controller on each iteration makes every show() a first show. The time runs from show()
// until the window's first paint.
void BM_FirstShowToFirstPaint(benchmark::State &state)
{
    Services services;
    const auto repository = ClipboardRepository::live(AppDatabase::appDatabase(true));
    for (auto _ : state) {
        // The controller from the previous iteration is destroyed when the loop body ends, before
        // this one is built.
        auto controller = services.controller(repository, std::make_shared<ManualClock>());
        QElapsedTimer timer;
        timer.start();
        controller->show();
        PaintWatch(controller->window()).wait();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_TabSwitch(benchmark::State &state)
{
    Services services;
    auto controller =
        services.controller(ClipboardRepository::live(AppDatabase::appDatabase(true)), std::make_shared<ManualClock>());
    controller->show();
    // The first show and paint happen before the loop, so only the tab switches are timed.
    PaintWatch(controller->window()).wait();
    // next % 3 cycles the tabs: iteration 0 selects shortcuts, 1 rules, 2 general, 3 shortcuts
    // again.
    constexpr std::array tabs{SettingsTab::shortcuts, SettingsTab::rules, SettingsTab::general};
    size_t next = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Created before the tab changes, so any paint that the change causes is noted.
        PaintWatch watch(controller->window());
        controller->model().setSelectedTab(tabs[next++ % tabs.size()]);
        // Asks for a paint even if selecting the tab schedules none, so wait() always has a paint
        // to see.
        controller->window()->update();
        watch.wait();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// A fresh copy of the synthetic history for one run, and a model over it.
struct HistoryCopy {
    // Members are destroyed in reverse order: the model, then the pool, then the folder. The
    // database file is therefore still present while the model and pool are torn down.
    QTemporaryDir folder;
    std::shared_ptr<DatabasePool> pool;
    std::unique_ptr<SettingsModel> model;
};

// Each call copies the 100,000-item history file into a new temporary folder and opens a pool on
// it. It migrates that database and builds a settings model over it, so every run starts from the
// same unchanged history.
std::unique_ptr<HistoryCopy> historyCopy(Services &services)
{
    auto copy = std::make_unique<HistoryCopy>();
    const QString path = copy->folder.filePath(QStringLiteral("Quorin.sqlite"));
    QFile::copy(bench::historyFile(100'000), path);
    copy->pool = DatabasePool::open(path, AppDatabase::configuration());
    AppDatabase::migrator().migrate(*copy->pool);
    // The clock stands at the end of the synthetic history, not at the current time.
    auto clock = std::make_shared<ManualClock>(bench::historyEnd);
    // The history lane's jobs run in the call, so that it is what is timed.
    SettingsModel::BackgroundWork work = SettingsModel::BackgroundWork::live();
    // A lane that runs each job inside the call, so that changeCapacity and clearHistory return
    // only when their work is done.
    work.historyLane = [](std::function<void()> job) { job(); };
    // The clients this model does not use in these benchmarks are left default-constructed.
    copy->model = std::make_unique<SettingsModel>(SettingsModel::Parameters{
        .settings = services.settings,
        .sync = services.sync,
        .repository = ClipboardRepository::live(copy->pool),
        .launchAtLogin = LaunchAtLoginClient{},
        .appBundle = AppBundleClient{},
        .pasteboard = PasteboardClient{},
        .appIcon = AppIconClient{},
        .summary = SummaryClient{},
        .shortcutNames = ShortcutNames{},
        .clock = clock,
        .backgroundWork = std::move(work),
    });
    return copy;
}

// Only changeCapacity is timed. Making the copy, reading the count and deleting the copy all
// happen with timing paused.
void BM_ChangeCapacity(benchmark::State &state)
{
    Services services;
    const auto capacity = static_cast<HistoryCapacity>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = historyCopy(services);
        state.ResumeTiming();
        copy->model->changeCapacity(capacity);
        state.PauseTiming();
        // Delivers the events posted by the change, so that lastPrunedCount can be read. If no
        // count is set, the counter reads -1.
        QCoreApplication::sendPostedEvents(); // the count
        // Set again on every iteration, so the value reported is the last iteration's.
        state.counters["removed"] = double(copy->model->lastPrunedCount().value_or(-1));
        // The copy is destroyed, temporary folder included, while timing is paused.
        copy.reset();
        state.ResumeTiming();
    }
}

// Same pattern as BM_ChangeCapacity, with clearHistory as the only timed step.
void BM_ClearHistory(benchmark::State &state)
{
    Services services;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = historyCopy(services);
        state.ResumeTiming();
        copy->model->clearHistory();
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_FirstShowToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
// The two arguments are the HistoryCapacity values month and day, passed as integers and cast back
// in the benchmark.
BENCHMARK(BM_ChangeCapacity)
    ->Arg(int(HistoryCapacity::month))
    ->Arg(int(HistoryCapacity::day))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ClearHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // The shared widget benchmark runner starts the application and runs the benchmarks registered
    // above.
    return quorin::bench::runWidgetBenchmarks(argc, argv);
}
