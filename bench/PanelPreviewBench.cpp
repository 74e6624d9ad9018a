// The panel's preview (Space) of an item that holds a list of 1,500,000 files,
// and of texts of 400,000 characters on one line (a word, an address, the
// word also copied as a page) or on many: the GUI thread's longest stall from
// the request until the preview window has painted its content, the most
// processor time one of its events took, and the time until then. Offscreen
// unless a display is named.
#include "ClientsLive/QuickLook/QuickLookClientLive.h"
#include "ClientsLive/QuickLook/QuickLookPanel.h"
#include "ClientsLive/QuickLook/QuickLookWindow.h"
#include "Core/Clock.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/ContentKind.h"
#include "Domain/PasteboardTypeID.h"
#include "GuiEventTimes.h"
#include "PanelFeature/Controller/PanelController.h"
#include "Persistence/AppDatabase.h"
#include "QuietClients.h"
#include "WidgetBenchmarks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>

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

// Notes the first paint in `window` once its content is in place.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *window) : m_window(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool shown = false;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (shown && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            painted = true;
        return false;
    }

private:
    QWidget *const m_window;
};

// Previews `item` from the panel on each iteration, from the request until
// the window has painted its content; reports the GUI thread's longest stall,
// and the most processor time one of its events took (which a busy machine
// does not inflate).
void preview(benchmark::State &state, const ClipboardRepository &repository, const ClipboardItem &item)
{
    QThreadPool pool;
    const std::unique_ptr<PanelController> panel = makePanel(repository, &pool);
    QuickLookWindow *const window = QuickLookPanel::shared()->window();
    double longestStall = 0;
    bench::EventTimes events;
    events.start();
    for (auto _ : state) {
        window->hide();
        PaintWatch watch(window);
        const QMetaObject::Connection connection =
            QObject::connect(window, &QuickLookWindow::contentShown, [&] { watch.shown = true; });
        QElapsedTimer total;
        total.start();
        QElapsedTimer pass;
        pass.start();
        bench::EventTimes::time([&] {
            panel->rootView().inputs().onQuickLook(item);
            return true;
        });
        qint64 longest = pass.nsecsElapsed();
        // The pass that paints ends after the paint.
        while (!watch.painted) {
            QThread::msleep(1);
            pass.restart();
            QCoreApplication::processEvents();
            longest = std::max(longest, pass.nsecsElapsed());
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        longestStall = std::max(longestStall, double(longest) / 1e6);
        QObject::disconnect(connection);
    }
    events.stop();
    state.counters["longest_gui_stall_ms"] = longestStall;
    state.counters["longest_event_cpu_ms"] = events.longestCpuMs();
}

// A history in `folder` holding the item `representations` make.
struct History {
    History(const QTemporaryDir &folder, const QList<RawRepresentation> &representations)
        : database(DatabasePool::open(folder.filePath(QStringLiteral("history.sqlite")), AppDatabase::configuration()))
        , repository((AppDatabase::migrator().migrate(*database), ClipboardRepository::live(database)))
        , item(*repository.item(
              repository.upsertByHash(*classify(representations), std::nullopt, QDateTime::currentDateTimeUtc())))
    {}

    std::shared_ptr<DatabasePool> database;
    ClipboardRepository repository;
    ClipboardItem item;
};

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
    const History history(folder, representations);
    representations.clear();
    preview(state, history.repository, history.item);
}
BENCHMARK(BM_PanelPreviewOfAFileList)
    ->ArgName("files")
    ->Arg(1'500'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// A copied text of 400,000 characters, the most an item keeps, on one line:
// a word of one letter (link 0), or a link (link 1); copied as text alone
// (page 0), or also as a page that holds it (page 1), as a browser copies.
void BM_PanelPreviewOfALongLine(benchmark::State &state)
{
    constexpr qsizetype length = 400'000;
    const QByteArray prefix = "https://localhost/search?q=";
    const QByteArray text = state.range(0) == 0 ? QByteArray(length, 'x')
                                                : prefix + QByteArray("a%20b").repeated((length - prefix.size()) / 5);
    QList<RawRepresentation> representations{RawRepresentation{QString(PasteboardTypeID::plainText), text}};
    if (state.range(1) == 1)
        representations << RawRepresentation{QString(PasteboardTypeID::html), "<p>" + text + "</p>"};
    QTemporaryDir folder;
    const History history(folder, representations);
    state.SetLabel(contentKindLabel(history.item.kind).toStdString());
    preview(state, history.repository, history.item);
}
BENCHMARK(BM_PanelPreviewOfALongLine)
    ->ArgNames({"link", "page"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// A copied text of 400,000 characters on many lines: of one letter (1), or
// of a few words (18).
void BM_PanelPreviewOfManyLines(benchmark::State &state)
{
    const QByteArray line = QByteArray("short line of text").left(state.range(0)) + '\n';
    const QByteArray text = line.repeated(400'000 / line.size());
    QTemporaryDir folder;
    const History history(folder, {RawRepresentation{QString(PasteboardTypeID::plainText), text}});
    preview(state, history.repository, history.item);
}
BENCHMARK(BM_PanelPreviewOfManyLines)
    ->ArgName("line")
    ->Arg(1)
    ->Arg(18)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
} // namespace quorin

int main(int argc, char **argv)
{
    return quorin::bench::runWidgetBenchmarks<quorin::bench::TimedApplication<QApplication>>(argc, argv);
}
