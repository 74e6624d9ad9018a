#pragma once

// The capture road of the running program for the benchmarks: a history in
// a temporary folder, the ingest pipeline and the clipboard monitor.

#include "AppFeature/Wiring.h"
#include "CaptureFeature/IngestPipeline.h"
#include "CaptureFeature/PasteboardMonitor.h"
#include "Core/ContinueOn.h"
#include "Database/DatabasePool.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"

#include "QuietClients.h"

#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

namespace quorin::bench {

using namespace std::chrono_literals;

// The capture road of the running program, over a history of its own; the
// image enrichment answers nothing unless given its clients. Its monitor
// watches `watched`, when given, as the program's watches the live
// clipboard; else a clipboard that capture() copies to.
class CaptureRoad {
public:
    static ThumbnailClient noThumbnails()
    {
        return {.makeThumbnail = [](const ByteSource &, int, const CancellationToken &) { return std::nullopt; }};
    }

    explicit CaptureRoad(ThumbnailClient thumbnail = noThumbnails(), std::optional<OCRClient> ocr = std::nullopt,
                         std::optional<PasteboardClient> watched = std::nullopt)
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
        // Its changes are found by the monitor's looks, and nothing keeps the
        // clipboard for an owner that goes.
        PasteboardClient pasteboard = quietPasteboard();
        pasteboard.changeCount = [this] { return m_changeCount; };
        pasteboard.readCapture = [this](PasteboardClient::OwnWrite) {
            // Handed over whole, as a read from another application is.
            RawCapture capture = std::exchange(m_clipboard, RawCapture({}, std::nullopt, 0, {}));
            capture.changeCount = m_changeCount;
            return QtFuture::makeReadyFuture(std::optional(std::move(capture)));
        };
        pasteboard.write = [](const PasteboardPayload &) {};
        pasteboard.dragFormats = [](const PasteboardPayload &) { return PasteboardFormats(); };
        pasteboard.streamedFormats = [](qint64, const auto &) { return PasteboardFormats(); };
        pasteboard.writeFormats = [](const PasteboardFormats &) {};
        IngestPipeline *const pipeline = &m_pipeline;
        m_monitor = std::make_unique<PasteboardMonitor>(PasteboardMonitor::Parameters{
            .clock = SystemClock::shared(),
            .interval = 500ms,
            .pasteboard = watched.value_or(pasteboard),
            .initiallyPaused = false,
            .onCapture = Wiring::handleCapture(
                &m_context, ModifierStateClient{.isCommandPressed = [] { return false; }, .digitOfKey = {}}, m_settings,
                [pipeline](RawCapture capture) { return pipeline->ingest(std::move(capture)); },
                [](const PasteRequest &) { return QtFuture::makeReadyFuture(PasteOutcome::failed()); }, pasteboard,
                [](const RemoteCopyOverlayRequest &) {}),
        });
        if (watched)
            m_monitor->start();
        m_monitor->pollNow(); // the first look only takes the count
    }

    // Copies `representations` and captures them (without `watched`).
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

} // namespace quorin::bench
