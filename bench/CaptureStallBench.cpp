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

#include "PhotoLike.h"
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

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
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

// The longest event delivery on the GUI thread while timing is on.
class EventTimes {
public:
    void start() { s_current = this; }
    void stop() { s_current = nullptr; }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double longestCpuMs() const { return m_longestCpuMs; }

    // Times one delivery of an event (nested deliveries count within theirs).
    template<typename Deliver>
    static bool time(Deliver deliver)
    {
        EventTimes *const times = s_current;
        if (!times || times->m_depth > 0)
            return deliver();
        ++times->m_depth;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        const bool result = deliver();
        times->m_longestCpuMs = std::max(times->m_longestCpuMs, threadCpuMs() - cpu);
        times->m_longestNs = std::max(times->m_longestNs, wall.nsecsElapsed());
        --times->m_depth;
        return result;
    }

private:
    static inline EventTimes *s_current = nullptr;
    qint64 m_longestNs = 0;
    double m_longestCpuMs = 0;
    int m_depth = 0;
};

class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        return EventTimes::time([&] { return QCoreApplication::notify(receiver, event); });
    }
};

// The capture road of the running program, over a history of its own; the
// image enrichment answers nothing unless given its clients.
class CaptureRoad {
public:
    explicit CaptureRoad(ThumbnailClient thumbnail = {.makeThumbnail =
                                                          [](const ByteSource &, int, const CancellationToken &) {
                                                              return std::nullopt;
                                                          }},
                         std::optional<OCRClient> ocr = std::nullopt)
        : m_pool(DatabasePool::open(m_folder.filePath(QStringLiteral("Quorin.sqlite")), AppDatabase::configuration()))
        , m_repository((AppDatabase::migrator().migrate(*m_pool), ClipboardRepository::live(m_pool)))
        , m_settings(
              std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat))
        , m_pipeline({
              .repository = m_repository,
              .thumbnail = std::move(thumbnail),
              .ocr = ocr.value_or(OCRClient{
                  .recognizeText = [](const ByteSource &, const CancellationToken &) { return std::nullopt; }}),
              .summary = {.availability = [] { return SummaryModelAvailability::deviceNotEligible; },
                          .summarize = [](const QString &) { return std::nullopt; }},
              .linkMetadata = LinkMetadataClient::disabled(),
              .preferences =
                  [ocr = ocr.has_value()] {
                      return CapturePreferences{.ignoreRules = {true, true, {}},
                                                .historyCapacity = HistoryCapacity::unlimited,
                                                .recognizesText = ocr};
                  },
              .clock = SystemClock::shared(),
          })
    {
        const PasteboardClient pasteboard{
            .changeCount = [this] { return m_changeCount; },
            .readCapture =
                [this] {
                    // Handed over whole, as a read from another application is.
                    RawCapture capture = std::exchange(m_clipboard, RawCapture({}, std::nullopt, 0, {}));
                    capture.changeCount = m_changeCount;
                    return QtFuture::makeReadyFuture(std::optional(std::move(capture)));
                },
            .write = [](const PasteboardPayload &) {},
            .dragFormats = [](const PasteboardPayload &) { return PasteboardFormats(); },
            .writeFormats = [](const PasteboardFormats &) {},
            .copyToSelection = [] {},
            .accessBehavior = [] { return PasteboardAccessBehavior::platformDefault; },
            // Captured by the monitor's looks, as before notifications.
            .changes = [](const std::function<void()> &) { return Subscription(); },
            // Nothing here keeps the clipboard for an owner that goes.
            .ownerGone = [](const std::function<void(qint64)> &) { return Subscription(); },
            .saveRequests =
                [](const std::function<void(qint64, PasteboardClient::SaveAnswer)> &) { return Subscription(); },
        };
        IngestPipeline *const pipeline = &m_pipeline;
        m_monitor = std::make_unique<PasteboardMonitor>(PasteboardMonitor::Parameters{
            .clock = SystemClock::shared(),
            .interval = 500ms,
            .pasteboard = pasteboard,
            .initiallyPaused = false,
            .onCapture = Wiring::handleCapture(
                &m_context, ModifierStateClient{.isCommandPressed = [] { return false; }, .digitOfKey = {}}, m_settings,
                [pipeline](RawCapture capture) { return pipeline->ingest(std::move(capture)); },
                [](const PasteRequest &) { return QtFuture::makeReadyFuture(PasteOutcome::failed()); }, pasteboard,
                [](const RemoteCopyOverlayRequest &) {}),
        });
        m_monitor->pollNow(); // the first look only takes the count
    }

    // Copies `representations` and captures them.
    void capture(QList<RawRepresentation> representations)
    {
        QSet<QString> types;
        for (const RawRepresentation &representation : representations)
            types.insert(representation.uti);
        m_clipboard = RawCapture(std::move(representations), std::nullopt, 0, std::move(types));
        ++m_changeCount;

        QEventLoop loop;
        QTimer::singleShot(
            0, [&] { continueOn(&loop, m_monitor->pollNow(), [&](const QFuture<void> &) { loop.quit(); }); });
        loop.exec();
    }

    void waitUntilStored() { m_pipeline.waitUntilIdle(); }

    const ClipboardRepository &repository() const { return m_repository; }

    // Removes every stored item, so that each capture is new.
    void clear() { m_repository.clearHistory(false); }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<DatabasePool> m_pool;
    ClipboardRepository m_repository;
    SettingsStore m_settings;
    IngestPipeline m_pipeline;
    QObject m_context;
    std::unique_ptr<PasteboardMonitor> m_monitor;
    RawCapture m_clipboard{{}, std::nullopt, 0, {}};
    qint64 m_changeCount = 1;
};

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

// A text/uri-list of `count` files of about 60 bytes each.
QByteArray uriList(qint64 count, quint64 serial)
{
    QByteArray list;
    list.reserve(count * 64);
    for (qint64 i = 0; i < count; ++i) {
        list += "file:///home/someone/Documents/project-" + QByteArray::number(serial) + "/report-";
        list += QByteArray::number(i).rightJustified(8, '0') + ".txt\r\n";
    }
    return list;
}

// What the clipboard reader makes of a file manager's `list`: one
// representation per file.
std::optional<RawCapture> copiedFiles(QByteArray list)
{
    return X11ClipboardMapping::capture({
        .targets = {"TARGETS", "text/uri-list"},
        .read = [&](const QByteArray &target) -> std::optional<QByteArray> {
            if (target == "text/uri-list")
                return std::exchange(list, QByteArray());
            return std::nullopt;
        },
        .ownerApplication = [] { return std::optional<QString>(); },
        .activeApplication = [] { return std::optional<QString>(); },
    });
}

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
    return {
        .changeCount = [] { return qint64(0); },
        .readCapture = [] { return QtFuture::makeReadyFuture(std::optional<RawCapture>()); },
        .write =
            [&clipboard](const PasteboardPayload &payload) {
                clipboard = X11ClipboardMapping::formats(payload, QStringLiteral("org.quorin.Quorin"));
            },
        .dragFormats = dragFormats,
        .writeFormats =
            [&clipboard](const PasteboardFormats &formats) {
                clipboard =
                    X11ClipboardMapping::marked({formats.text, formats.formats}, QStringLiteral("org.quorin.Quorin"));
            },
        .copyToSelection = [] {},
        .accessBehavior = [] { return PasteboardAccessBehavior::platformDefault; },
        .changes = [](const std::function<void()> &) { return Subscription(); },
        .ownerGone = [](const std::function<void(qint64)> &) { return Subscription(); },
        .saveRequests =
            [](const std::function<void(qint64, PasteboardClient::SaveAnswer)> &) { return Subscription(); },
    };
}

// The paste engine of the running program over `repository`, with a
// keystroke that is always allowed and sends nothing.
std::unique_ptr<PasteEngine> pasteEngine(const ClipboardRepository &repository, const PasteboardClient &pasteboard)
{
    return std::make_unique<PasteEngine>(PasteEngine::Parameters{
        .repository = repository,
        .pasteboard = pasteboard,
        .injection = {.isSecureInputActive = [] { return false; },
                      .secureInputCulpritName = [] { return std::optional<QString>(); },
                      .postCommandV = [](PasteKeystroke) {}},
        .permissions = {.isAccessibilityTrusted = [](bool) { return true; },
                        .canPostEvents = [] { return true; },
                        .openAccessibilitySettings = [] {}},
        .focus = {.remember = [] {},
                  .restore = [](std::chrono::milliseconds) { return true; },
                  .giveBack = [] {},
                  .rememberedWindowPasteKeystroke = [] { return PasteKeystroke::ctrlV; }},
        .preferences = [] { return PastePreferences(); },
        .now = [] { return QDateTime::currentDateTimeUtc(); },
    });
}

// A paste of a stored file list, as the panel asks for it: the item loaded,
// its payload built and written to the clipboard, whose formats then stay
// for other applications to read (as the live clipboard keeps them), while
// the panel draws its slide-out (see SlideOutFrames). Reports
// the GUI thread's longest stall from the request until the paste has
// finished and in the pause after it (after_paste_stall_ms), and the resident
// memory the paste leaves behind once that pause is over (formats included)
// and at its peak, both above what the process held before it.
// What it leaves is also given without the history file's pages that the
// read mapped (anonymous_left_MiB): those the system takes back when it needs
// them.
void BM_PasteStall_FileList(benchmark::State &state)
{
    CaptureRoad road;
    road.capture({}); // a first capture that only takes the change count
    std::optional<RawCapture> copied = copiedFiles(uriList(state.range(0), 1));
    road.capture(std::move(copied->representations));
    copied.reset();
    road.waitUntilStored();
    QCoreApplication::processEvents();
    const ID<ClipboardItem> item = road.repository().recentItems(1).at(0).id();

    std::optional<X11ClipboardMapping::ClipboardFormats> clipboard;
    const PasteboardClient pasteboard = clipboardInto(clipboard);
    SlideOutFrames frames;
    EventTimes times;
    EventTimes later;
    double leftMiB = 0;
    double anonymousLeftMiB = 0;
    double peakMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clipboard.reset();
        QCoreApplication::processEvents();
        const qint64 before = residentBytes("VmRSS:");
        const qint64 anonymousBefore = residentBytes("RssAnon:");
        resetPeakResident();
        auto engine = pasteEngine(road.repository(), pasteboard);
        state.ResumeTiming();
        frames.start();
        times.start();
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            const PasteRequest request{item,         false,        PasteMode::copyOnly,
                                       std::nullopt, std::nullopt, URLCleaningMode::automatic};
            continueOn(&loop, engine->perform(request), [&](const QFuture<PasteOutcome> &) { loop.quit(); });
        });
        loop.exec();
        times.stop();
        state.PauseTiming();
        // The pause after it, in which the engine gives the freed memory back.
        later.start();
        QEventLoop pause;
        QTimer::singleShot(PasteEngine::trimDelay + 500ms, &pause, &QEventLoop::quit);
        pause.exec();
        later.stop();
        frames.stop();
        engine.reset(); // waits for what it frees on its workers
        leftMiB = double(residentBytes("VmRSS:") - before) / (1 << 20);
        anonymousLeftMiB = double(residentBytes("RssAnon:") - anonymousBefore) / (1 << 20);
        peakMiB = double(residentBytes("VmHWM:") - before) / (1 << 20);
        state.ResumeTiming();
    }
    if (!clipboard || clipboard->formats.isEmpty())
        state.SkipWithError("nothing was written");
    state.counters["longest_stall_ms"] = times.longestMs();
    state.counters["longest_stall_cpu_ms"] = times.longestCpuMs();
    state.counters["after_paste_stall_ms"] = later.longestMs();
    state.counters["resident_left_MiB"] = leftMiB;
    state.counters["anonymous_left_MiB"] = anonymousLeftMiB;
    state.counters["resident_peak_MiB"] = peakMiB;
}
BENCHMARK(BM_PasteStall_FileList)->Apply(fileListSizes);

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
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
