// The panel's preview (Space) of an item that holds a list of 1,500,000 files:
// the GUI thread's longest stall from the request until the preview window
// shows the first file, and the time until then. Offscreen unless a display
// is named.
#include "ClientsLive/QuickLook/QuickLookClientLive.h"
#include "ClientsLive/QuickLook/QuickLookPanel.h"
#include "ClientsLive/QuickLook/QuickLookWindow.h"
#include "Core/Clock.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Controller/PanelController.h"
#include "Persistence/AppDatabase.h"
#include "QuietClients.h"
#include "WidgetBenchmarks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

namespace quorin {
namespace {

std::unique_ptr<PanelController> makePanel(const ClipboardRepository &repository, QThreadPool *pool)
{
    PanelController::Parameters parameters = bench::quietPanel();
    parameters.repository = repository;
    parameters.frontmost = FrontmostAppClientKey::testValue();
    parameters.appIcon = AppIconClientKey::testValue();
    parameters.favicon = FaviconClientKey::testValue();
    parameters.cardLayout = PanelCardLayout::standard;
    parameters.interpret = InterpretClient::disabled();
    parameters.mapSnapshot = MapSnapshotClient::disabled();
    parameters.imageConversion = ImageConversionClientKey::testValue();
    parameters.linkMetadata = LinkMetadataClient::disabled();
    parameters.hotkey = HotkeyClientKey::testValue();
    parameters.dragFile = DragFileClientKey::testValue();
    parameters.dragFormats = PasteboardClientKey::testValue().dragFormats;
    parameters.quickLook = liveQuickLookClient();
    parameters.clock = SystemClock::shared();
    parameters.focus = FocusClientKey::testValue();
    parameters.pointerState = PointerStateClientKey::testValue();
    parameters.environment = PanelController::Environment::live(WindowSystemClientKey::testValue(), pool);
    return std::make_unique<PanelController>(std::move(parameters));
}

void BM_PanelPreviewOfAFileList(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("report-00000000.txt"));
    QFile(first).open(QIODevice::WriteOnly);
    QList<RawRepresentation> representations;
    representations.reserve(state.range(0));
    for (qint64 i = 0; i < state.range(0); ++i) {
        const QString path = folder.filePath(QStringLiteral("report-%1.txt").arg(i, 8, 10, QLatin1Char('0')));
        representations << RawRepresentation{QString(PasteboardTypeID::fileURL), QUrl::fromLocalFile(path).toEncoded()};
    }
    const std::shared_ptr<DatabasePool> database =
        DatabasePool::open(folder.filePath(QStringLiteral("history.sqlite")), AppDatabase::configuration());
    AppDatabase::migrator().migrate(*database);
    const ClipboardRepository repository = ClipboardRepository::live(database);
    const ClipboardRepository::ItemID id =
        repository.upsertByHash(*classify(representations), std::nullopt, QDateTime::currentDateTimeUtc());
    representations.clear();
    const ClipboardItem item = *repository.item(id);

    QThreadPool pool;
    const std::unique_ptr<PanelController> panel = makePanel(repository, &pool);
    QuickLookWindow *const window = QuickLookPanel::shared()->window();
    double longestStall = 0;
    for (auto _ : state) {
        window->hide();
        bool shown = false;
        const QMetaObject::Connection connection =
            QObject::connect(window, &QuickLookWindow::contentShown, [&] { shown = true; });
        QElapsedTimer total;
        total.start();
        QElapsedTimer pass;
        pass.start();
        panel->rootView().inputs().onQuickLook(item);
        qint64 longest = pass.nsecsElapsed();
        while (!shown) {
            QThread::msleep(1);
            pass.restart();
            QCoreApplication::processEvents();
            longest = std::max(longest, pass.nsecsElapsed());
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        longestStall = std::max(longestStall, double(longest) / 1e6);
        QObject::disconnect(connection);
    }
    state.counters["longest_gui_stall_ms"] = longestStall;
}
BENCHMARK(BM_PanelPreviewOfAFileList)
    ->ArgName("files")
    ->Arg(1'500'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

} // namespace
} // namespace quorin

int main(int argc, char **argv)
{
    return quorin::bench::runWidgetBenchmarks(argc, argv);
}
