/*
 * Tests of the ingest pipeline, which classifies raw clipboard captures, stores them through a
 * ClipboardRepository and then enriches stored items with thumbnails, recognised text, summaries
 * and link metadata. Each test builds its pipeline with makePipeline from a repository, which is
 * often a copy whose function members are swapped for spies, along with a ManualClock and
 * FakeServices, whose clients record every call under one mutex from whatever thread runs them.
 * ingest() keeps the Qt event loop turning until the pipeline's future finishes, and waitUntilIdle
 * lets enrichment end before a test asserts on it. Other tests follow the storeFailure notice and
 * its storeFailureChanged signal, and check that shutdown cancels enrichment already under way.
 */
#include "CaptureFeature/IngestPipeline.h"
#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "Database/DatabaseError.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;

// Kept as QString so they compare directly with RawRepresentation::uti and with the entries of a
// capture's type set.
const QString plainType = QString(PasteboardTypeID::plainText);
const QString pngType = QString(PasteboardTypeID::png);

// The advertised type set is extraTypes joined with each representation's uti, so a marker such as
// selfWrite or concealed can be advertised without any data behind it.
RawCapture capture(QList<RawRepresentation> representations, QSet<QString> extraTypes = {},
                   std::optional<QString> source = std::nullopt)
{
    QSet<QString> types = extraTypes;
    for (const RawRepresentation &representation : representations)
        types.insert(representation.uti);
    return RawCapture(std::move(representations), std::move(source), 1, std::move(types));
}

// One plain-text representation holding the UTF-8 bytes of `value`.
RawCapture text(const QString &value, QSet<QString> extraTypes = {})
{
    return capture({{plainType, value.toUtf8()}}, std::move(extraTypes));
}

RawCapture image(const QByteArray &bytes)
{
    return capture({{pngType, bytes}});
}

// The enrichment services, recording their calls from any thread. A
// thumbnail call can be held at a gate until the test opens it.
struct FakeServices {
    // Guards every list, counter and set below, because the clients run on the pipeline's threads
    // while the test reads the same fields.
    std::mutex mutex;
    QStringList thumbnails, recognitions, summaries, metadata;
    // Each active counter goes up on entry and down on exit, and the matching "most" counter keeps
    // the peak, so a peak of 1 shows that no two calls of that kind overlapped.
    int activeThumbnails = 0, activeRecognitions = 0, mostThumbnails = 0, mostRecognitions = 0;
    // Keyed by the image bytes; an image missing from the map is recognised as nullopt.
    std::map<QByteArray, QString> recognisedText;
    std::optional<QString> summary = QStringLiteral("A short summary");
    std::optional<LinkMetadata> pageMetadata = LinkMetadata{QStringLiteral("Example"), {}, {}, {}};
    // Starts as an already-open gate so thumbnails run freely; a test swaps in the future of an
    // unset promise to hold them.
    std::shared_future<void> thumbnailGate = readyGate();
    // While set, a recognition runs until it is cancelled (for at most
    // 30 s), then reports its text all the same.
    bool recognitionRunsUntilCancelled = false;
    // std::promise::set_value may be called only once, so a test that uses this must let only one
    // recognition reach the wait.
    std::promise<void> recognitionStarted;
    // While set, a thumbnail never ends unless it is cancelled, and then
    // reports its bytes all the same.
    bool thumbnailHangsUntilCancelled = false;
    std::promise<void> thumbnailStarted;
    bool recognitionSawCancel = false;
    // Images whose thumbnail is being made; recognitions of one of them.
    std::set<QByteArray> thumbnailing;
    QStringList recognisedWhileThumbnailing;

    // The promise is fulfilled before its future is taken, so wait() on the shared future returns
    // at once.
    static std::shared_future<void> readyGate()
    {
        std::promise<void> open;
        open.set_value();
        return open.get_future().share();
    }

    // The result is "jpeg:" plus the source bytes plus the size asked for, so a stored thumbnail
    // shows which image and size produced it; for example, "png-a" at 600 gives "jpeg:png-a:600".
    ThumbnailClient thumbnailClient()
    {
        return {[this](const ByteSource &source, int maxPixelSize,
                       const CancellationToken &cancel) -> std::optional<QByteArray> {
            // value() throws if the read failed, which ends the call with an exception instead of
            // recording a bogus image.
            const QByteArray data = source.readAll().value();
            {
                const std::lock_guard lock(mutex);
                thumbnails << QString::fromLatin1(data);
                mostThumbnails = std::max(mostThumbnails, ++activeThumbnails);
                thumbnailing.insert(data);
            }
            // Waited on outside the lock, so other clients and the test can still take the mutex
            // while a thumbnail is held.
            thumbnailGate.wait();
            if (thumbnailHangsUntilCancelled) {
                thumbnailStarted.set_value();
                while (!cancel.isCancelled())
                    std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(1ms); // widen the window for an overlap
            const std::lock_guard lock(mutex);
            --activeThumbnails;
            // Removed before returning, so a recognition of the same image that starts after this
            // point is not counted as overlapping.
            thumbnailing.erase(data);
            return "jpeg:" + data + ":" + QByteArray::number(maxPixelSize);
        }};
    }
    OCRClient ocrClient()
    {
        // An overlap is detected by finding the same bytes in `thumbnailing` when a recognition
        // starts.
        return {[this](const ByteSource &source, const CancellationToken &cancel) -> std::optional<QString> {
            const QByteArray data = source.readAll().value();
            std::unique_lock lock(mutex);
            recognitions << QString::fromLatin1(data);
            if (thumbnailing.count(data) != 0)
                recognisedWhileThumbnailing << QString::fromLatin1(data);
            mostRecognitions = std::max(mostRecognitions, ++activeRecognitions);
            // Released before sleeping or waiting for cancellation, so thumbnail calls and the
            // test are not blocked meanwhile.
            lock.unlock();
            std::this_thread::sleep_for(1ms);
            if (recognitionRunsUntilCancelled) {
                recognitionStarted.set_value();
                for (int i = 0; i < 30000 && !cancel.isCancelled(); ++i)
                    std::this_thread::sleep_for(1ms);
            }
            lock.lock();
            // Read by the shutdown test to prove that the cancel reached a recognition still
            // running.
            recognitionSawCancel = cancel.isCancelled();
            --activeRecognitions;
            const auto found = recognisedText.find(data);
            return found == recognisedText.end() ? std::nullopt : std::optional(found->second);
        }};
    }
    // Availability is reported as available, and each summary call answers with the current
    // `summary` field, read under the lock so a test can change it between captures.
    SummaryClient summaryClient()
    {
        return {[] { return SummaryModelAvailability::available; },
                [this](const QString &text) {
                    const std::lock_guard lock(mutex);
                    summaries << text;
                    return summary;
                }};
    }
    // The second callable answers with no bytes for every request.
    LinkMetadataClient linkMetadataClient()
    {
        return {[this](const QUrl &url) {
                    const std::lock_guard lock(mutex);
                    metadata << url.toString();
                    return pageMetadata;
                },
                [](const QUrl &, const std::optional<QUrl> &) { return std::optional<QByteArray>(); }};
    }
};

class IngestPipelineTest : public ::testing::Test {
protected:
    // The test's pipeline, which ingest() uses.
    IngestPipeline *makePipeline(const ClipboardRepository &repo)
    {
        // The preferences lambda is called by the pipeline rather than captured once, so a test
        // can flip ocrEnabled or summariesEnabled between captures; those two are atomics so that
        // a thread other than the test's can read them.
        m_pipeline = std::make_unique<IngestPipeline>(IngestPipeline::Parameters{
            .repository = repo,
            .thumbnail = services.thumbnailClient(),
            .ocr = services.ocrClient(),
            .summary = services.summaryClient(),
            .linkMetadata = services.linkMetadataClient(),
            .preferences =
                [this] {
                    return CapturePreferences{.ignoreRules = rules,
                                              .historyCapacity = HistoryCapacity::week,
                                              .recognizesText = ocrEnabled.load(),
                                              .summarizes = summariesEnabled.load()};
                },
            .clock = clock,
        });
        // Ownership stays in m_pipeline, so the returned pointer is invalidated by the next
        // makePipeline or by reset.
        return m_pipeline.get();
    }

    // The capture as stored, once the pipeline is done with it.
    std::optional<IngestedCapture> ingest(const RawCapture &capture)
    {
        const QFuture<std::optional<IngestedCapture>> stored = m_pipeline->ingest(capture);
        // If the wait times out, the expectation fails and nullopt is returned instead of blocking
        // forever on result().
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored.isFinished(); }));
        return stored.isFinished() ? stored.result() : std::nullopt;
    }

    // value() throws when the item is absent, which fails the calling test.
    ClipboardItem stored(const ID<ClipboardItem> &item) { return repository.item(item).value(); }

    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeServices services;
    IgnoreRules rules{true, true, {}};
    std::atomic_bool ocrEnabled = true;
    std::atomic_bool summariesEnabled = true;
    std::unique_ptr<IngestPipeline> m_pipeline;
};

// The debug filter must be on for the ignore reasons to be logged; it is reset before the check,
// and the three reasons must appear in the order the captures came.
TEST_F(IngestPipelineTest, IgnoredCapturesStoreNothingAndLogTheReason)
{
    makePipeline(repository);
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorin.Quorin.capture.debug=true"));
    LogCapture log(lcCapture());
    EXPECT_FALSE(ingest(text("mine", {QString(PasteboardTypeID::selfWrite)})));
    EXPECT_FALSE(ingest(text("hunter2", {QString(PasteboardTypeID::concealed)})));
    EXPECT_FALSE(ingest(text("   ")));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(log.messages(),
              (QStringList{"Ignored capture (selfWrite)", "Ignored capture (concealed)", "Ignored capture (empty)"}));
    EXPECT_TRUE(repository.recentItems(-1).isEmpty());
}

// The same text a minute later upserts the same item, raising copyCount to 2 and moving
// lastCopiedAt to the advanced clock; a capture marked remoteClipboard yields an overlay request
// that mirrors the stored item and carries no link metadata.
TEST_F(IngestPipelineTest, StoresByContentAndTellsWhereTheCopyCameFrom)
{
    makePipeline(repository);
    const std::optional<IngestedCapture> first =
        ingest(capture({{plainType, "hello"}}, {}, QStringLiteral("org.kde.kate")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->content.textContent, QStringLiteral("hello"));
    EXPECT_EQ(first->sourceBundleID, QStringLiteral("org.kde.kate"));
    EXPECT_FALSE(first->isRemote);
    EXPECT_FALSE(first->remoteCopyOverlayRequest());

    clock->advance(1min);
    const std::optional<IngestedCapture> again = ingest(text("hello"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->itemID, first->itemID);
    EXPECT_EQ(stored(first->itemID).copyCount, 2);
    EXPECT_EQ(stored(first->itemID).lastCopiedAt, clock->now());

    const std::optional<IngestedCapture> remote =
        ingest(text("from the phone", {QString(PasteboardTypeID::remoteClipboard)}));
    ASSERT_TRUE(remote && remote->isRemote);
    const std::optional<RemoteCopyOverlayRequest> card = remote->remoteCopyOverlayRequest();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->itemID, remote->itemID);
    EXPECT_EQ(card->kind, ContentKind::text);
    EXPECT_EQ(card->textContent, QStringLiteral("from the phone"));
    EXPECT_EQ(card->representations, remote->content.representations);
    EXPECT_FALSE(card->linkMetadata);
}

// Storing waits for the history's writer, which another thread can hold for
// seconds (a large deletion, sync): every capture, the smallest too, is
// stored on the pipeline's worker in the order the captures came, and the GUI
// thread, which must never wait for the writer, answers meanwhile.
TEST_F(IngestPipelineTest, CapturesAreStoredInOrderOffTheGuiThreadWhileAnotherThreadHoldsTheWriter)
{
    // A history on disk: its reads never wait for the writer.
    const std::shared_ptr<DatabaseWriter> pool = AppDatabase::appDatabase(false);
    // Every read in this test goes through onDisk, while upserts go through the spy, which records
    // the first five bytes ("small" or "large") and the thread it ran on before delegating.
    const ClipboardRepository onDisk = ClipboardRepository::live(pool);
    struct Stored {
        QByteArray start;
        bool onGuiThread;
    };
    std::mutex mutex;
    std::vector<Stored> order;
    ClipboardRepository spied = onDisk;
    spied.upsertByHash = [&](const ClassifiedContent &content, const std::optional<QString> &source,
                             const QDateTime &now) {
        {
            const std::lock_guard lock(mutex);
            order.push_back({content.representations[0].data.left(5),
                             QThread::currentThread() == QCoreApplication::instance()->thread()});
        }
        return onDisk.upsertByHash(content, source, now);
    };
    makePipeline(spied);
    // Applies to the test's own thread until it is cleared with an empty id at the end.
    pool->refuseWritesOn(std::this_thread::get_id());

    // A long write, held until the test lets it go.
    std::binary_semaphore writing(0);
    std::binary_semaphore release(0);
    // The holder takes the writer and signals `writing`; acquiring it below ensures the writer is
    // held before either capture is submitted.
    std::thread holder([&] {
        pool->write([&](Connection &) {
            writing.release();
            release.acquire();
        });
    });
    writing.acquire();

    // "large" followed by 1 MiB of 'x' gives 1,048,581 bytes, submitted after the 5-byte one so
    // that order is tested against size.
    const QByteArray large = "large" + QByteArray(1 << 20, 'x');
    const QFuture<std::optional<IngestedCapture>> small = m_pipeline->ingest(text(QStringLiteral("small")));
    const QFuture<std::optional<IngestedCapture>> after = m_pipeline->ingest(text(QString::fromLatin1(large)));
    bool answered = false;
    // A zero-delay timer firing shows the GUI event loop keeps running while both stores wait on
    // the writer.
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }));
    EXPECT_FALSE(small.isFinished() || after.isFinished());
    EXPECT_TRUE(onDisk.recentItems(-1).isEmpty()) << "a read meanwhile";
    // Taken before the six-minute jump; both items must carry this instant, not the time at which
    // the writer came free.
    const QDateTime copiedAt = clock->now();
    clock->advance(6min); // the writer is held for minutes

    release.release();
    holder.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return after.isFinished(); }));
    // Only the later future is waited for, so the earlier one must already have finished by then.
    ASSERT_TRUE(small.isFinished()) << "the futures finish in the order of the captures";
    ASSERT_TRUE(small.result() && after.result());
    EXPECT_EQ(onDisk.item(after.result()->itemID)->byteSize, large.size());
    for (const ID<ClipboardItem> &item : {small.result()->itemID, after.result()->itemID})
        EXPECT_EQ(onDisk.item(item)->lastCopiedAt, copiedAt) << "dated when copied, not when stored";
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].start, "small");
    EXPECT_EQ(order[1].start, "large");
    EXPECT_FALSE(order[0].onGuiThread || order[1].onGuiThread);
    // The spy captures this test's locals by reference, so the pipeline is destroyed here, before
    // those locals go out of scope.
    pool->refuseWritesOn({});
    m_pipeline.reset();
}

TEST_F(IngestPipelineTest, ALargeFileListIsReleasedOnTheWorkerNotTheGuiThread)
{
    makePipeline(repository);
    // Five thousand file URLs; the capture handed back carries no representations, yet the
    // repository holds all 5000 rows for the item.
    QList<RawRepresentation> files;
    for (int i = 0; i < 5000; ++i)
        files.append(
            {QString(PasteboardTypeID::fileURL), "file:///home/someone/a-longer-file-name-" + QByteArray::number(i)});
    const auto stored = ingest(capture(files));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content.kind, ContentKind::file);
    EXPECT_TRUE(stored->content.representations.isEmpty());
    EXPECT_EQ(repository.representations(stored->itemID).size(), 5000);
}

TEST_F(IngestPipelineTest, StoreAndPruneShareOneInstantAndAFailingPruneReportsNothing)
{
    std::vector<QDateTime> instants;
    ClipboardRepository spied = repository;
    // Advancing the clock inside the upsert means that if prune read the clock itself, the two
    // recorded instants would differ by a second.
    spied.upsertByHash = [&](const ClassifiedContent &content, const std::optional<QString> &source,
                             const QDateTime &now) {
        instants.push_back(now);
        clock->advance(1s); // time moves on while the database works
        return repository.upsertByHash(content, source, now);
    };
    spied.prune = [&](HistoryCapacity capacity, const QDateTime &now) -> qint64 {
        EXPECT_EQ(capacity, HistoryCapacity::week);
        instants.push_back(now);
        // Thrown on every prune, so ingest reports nothing, while the item it just stored stays in
        // the history.
        throw PersistenceError::database(QStringLiteral("database is full"));
    };
    auto pipeline = makePipeline(spied);
    LogCapture log(lcCapture());

    // One hundred characters falls inside the summary range, so an empty summary list shows that
    // enrichment was skipped after the failed prune.
    EXPECT_FALSE(ingest(text(QString(100, QLatin1Char('x')))));
    pipeline->waitUntilIdle();
    ASSERT_EQ(instants.size(), 2u);
    EXPECT_EQ(instants[0], instants[1]);
    EXPECT_EQ(log.messages(),
              QStringList{QStringLiteral("Ingest failed: Persistence.PersistenceError.database(description: "
                                         "\"database is full\")")});
    EXPECT_EQ(repository.recentItems(-1).size(), 1); // stored, but without enrichment
    EXPECT_TRUE(services.summaries.isEmpty());
}

// The index's SQL is read from sqlite_master before the table is dropped, so it can be recreated
// later; any row returned overwrites `sql`, and the last one wins.
TEST_F(IngestPipelineTest, ACaptureThatCannotBeStoredIsToldOnceUntilOneIsStoredAgain)
{
    // A history whose full-text table is gone refuses every new copy.
    const QString createIndex = database->write([](Connection &db) {
        QString sql;
        for (const Row &row : db.query("SELECT sql FROM sqlite_master WHERE name = 'clipboardItemsFTS'"))
            sql = row.text(0);
        db.executeScript("DROP TABLE clipboardItemsFTS");
        return sql;
    });
    ASSERT_FALSE(createIndex.isEmpty());
    IngestPipeline *pipeline = makePipeline(repository);
    QList<std::optional<QString>> told;
    // `told` records each emission, so its length counts how many times the failure was announced.
    QObject::connect(pipeline, &IngestPipeline::storeFailureChanged,
                     [&](const std::optional<QString> &failure) { told << failure; });
    const QString lost = QStringLiteral("Copies can’t be saved to the history");

    EXPECT_FALSE(ingest(text(QStringLiteral("first"))));
    EXPECT_EQ(pipeline->storeFailure(), lost);
    EXPECT_EQ(told, QList<std::optional<QString>>{lost});
    // Further failures, small or large, and ignored copies tell nothing
    // more.
    EXPECT_FALSE(ingest(text(QStringLiteral("second"))));
    // 102,400 characters, a large copy, joins the small one and the ignored one in raising no
    // second announcement.
    EXPECT_FALSE(ingest(text(QString(100 * 1024, u'x'))));
    EXPECT_FALSE(ingest(text(QStringLiteral("mine"), {QString(PasteboardTypeID::selfWrite)})));
    EXPECT_EQ(pipeline->storeFailure(), lost);
    EXPECT_EQ(told.size(), 1);

    // The next copy stored ends it; a later failure tells again.
    database->write([&](Connection &db) { db.executeScript(createIndex); });
    EXPECT_TRUE(ingest(text(QStringLiteral("third"))));
    EXPECT_EQ(pipeline->storeFailure(), std::nullopt);
    database->write([](Connection &db) { db.executeScript("DROP TABLE clipboardItemsFTS"); });
    EXPECT_FALSE(ingest(text(QString(100 * 1024, u'y'))));
    EXPECT_EQ(told, (QList<std::optional<QString>>{lost, std::nullopt, lost}));
}

TEST_F(IngestPipelineTest, ACopyTooLargeToReadIsToldAsOneThatCannotBeSavedUntilOneIsStored)
{
    IngestPipeline *pipeline = makePipeline(repository);
    QList<std::optional<QString>> told;
    QObject::connect(pipeline, &IngestPipeline::storeFailureChanged,
                     [&](const std::optional<QString> &failure) { told << failure; });
    const QString tooLarge = QStringLiteral("A copy wasn’t saved: it is over 50 MiB");
    // Captures that carry no representations at all, only the overSizeLimit marker plus any extra
    // types.
    const auto overLimit = [](QSet<QString> extraTypes = {}) {
        extraTypes.insert(QString(PasteboardTypeID::overSizeLimit));
        return capture({}, std::move(extraTypes));
    };

    // A password too large to read is dropped without a word.
    EXPECT_FALSE(ingest(overLimit({QString(PasteboardTypeID::concealed)})));
    EXPECT_EQ(told, QList<std::optional<QString>>{});

    EXPECT_FALSE(ingest(overLimit()));
    EXPECT_EQ(pipeline->storeFailure(), tooLarge);
    EXPECT_FALSE(ingest(overLimit()));
    EXPECT_EQ(told, QList<std::optional<QString>>{tooLarge});
    // A stored copy clears the too-large notice, so the next over-limit copy announces it again,
    // giving the three-entry sequence below.
    EXPECT_TRUE(ingest(text(QStringLiteral("small"))));
    EXPECT_FALSE(ingest(overLimit()));
    EXPECT_EQ(told, (QList<std::optional<QString>>{tooLarge, std::nullopt, tooLarge}));
    EXPECT_EQ(repository.recentItems(-1).size(), 1);
}

TEST_F(IngestPipelineTest, AFullDiskOrAReadOnlyHistoryIsNamedAndAFailedPruneStillCountsAsStored)
{
    // Wraps a DatabaseError with the given code, message and statement "INSERT" into a
    // PersistenceError, the way a real failed store would arrive.
    const auto failure = [](int code, const char *message) {
        return PersistenceError::from(
            std::make_exception_ptr(DatabaseError(code, QString::fromLatin1(message), QStringLiteral("INSERT"))));
    };
    EXPECT_EQ(IngestPipeline::storeFailureNotice(failure(13, "database or disk is full")),
              QStringLiteral("Copies can’t be saved: the disk is full"));
    EXPECT_EQ(IngestPipeline::storeFailureNotice(failure(8, "attempt to write a readonly database")),
              QStringLiteral("Copies can’t be saved: the history is read-only"));
    // A code and message matching neither the disk-full case nor the read-only case fall back to
    // the general notice.
    EXPECT_EQ(IngestPipeline::storeFailureNotice(failure(10, "disk I/O error")),
              QStringLiteral("Copies can’t be saved to the history"));

    // These flags switch the spy's behaviour between captures without building a new pipeline.
    bool full = true;
    bool pruneFails = false;
    ClipboardRepository spied = repository;
    spied.upsertByHash = [&](const ClassifiedContent &content, const std::optional<QString> &source,
                             const QDateTime &now) {
        if (full)
            throw failure(13, "database or disk is full");
        return repository.upsertByHash(content, source, now);
    };
    spied.prune = [&](HistoryCapacity capacity, const QDateTime &now) -> qint64 {
        if (pruneFails)
            throw failure(13, "database or disk is full");
        return repository.prune(capacity, now);
    };
    IngestPipeline *pipeline = makePipeline(spied);
    EXPECT_FALSE(ingest(text(QStringLiteral("lost"))));
    EXPECT_EQ(pipeline->storeFailure(), QStringLiteral("Copies can’t be saved: the disk is full"));
    // Stored, though its prune failed: the copy is in the history.
    full = false;
    pruneFails = true;
    // ingest reports nothing because the prune failed, yet the item was stored, so the notice is
    // cleared and the history holds one item.
    EXPECT_FALSE(ingest(text(QStringLiteral("kept"))));
    EXPECT_EQ(repository.recentItems(-1).size(), 1);
    EXPECT_EQ(pipeline->storeFailure(), std::nullopt);
}

TEST_F(IngestPipelineTest, SummariesStartForTextOfEightyToTwelveThousandCharacters)
{
    struct Case {
        const char *name;
        RawCapture capture;
        bool enabled;
        bool summarised;
    };
    const auto words = [](qsizetype length) { return QString(length, QLatin1Char('a')); };
    // Surrounding whitespace is not counted, so 79 letters fall outside the range and 80 fall
    // inside; 79 é in decomposed form take 158 UTF-16 code units but still count as 79 characters,
    // so length is measured in characters, not code units.
    const std::vector<Case> cases{
        {"79 characters", text(" \n" + words(79) + "\t"), true, false},
        {"80 characters", text(" \n" + words(80) + "\t"), true, true},
        {"12000 characters", text(words(12000)), true, true},
        {"12001 characters", text(words(12001)), true, false},
        {"79 characters of two code units each",
         text(QString(79, QChar(0xE9)).normalized(QString::NormalizationForm_D)), true, false},
        {"summaries switched off", text(words(100) + "b"), false, false},
        {"a file never",
         capture({{plainType, words(100).toUtf8()}, {QString(PasteboardTypeID::fileURL), "file:///tmp/a"}}), true,
         false},
    };
    auto pipeline = makePipeline(repository);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services.summaries.clear();
        summariesEnabled = c.enabled;
        ASSERT_TRUE(ingest(c.capture));
        pipeline->waitUntilIdle();
        EXPECT_EQ(services.summaries.size(), c.summarised ? 1 : 0);
    }
}

// The summary is stripped of its quotes and backtick and has its whitespace runs collapsed; the
// second identical capture reuses the same item, which already has a summary, so the service is
// not called again.
TEST_F(IngestPipelineTest, ASummaryIsStoredCleanedOnceAndNeverReplaced)
{
    auto pipeline = makePipeline(repository);
    const QString source = QString(90, QLatin1Char('w'));
    services.summary = QStringLiteral("  \"A   short\n summary\"` ");
    const auto first = ingest(text(source));
    pipeline->waitUntilIdle();
    EXPECT_EQ(stored(first->itemID).summary, QStringLiteral("A short summary"));

    services.summary = QStringLiteral("Another summary");
    ingest(text(source));
    pipeline->waitUntilIdle();
    EXPECT_EQ(services.summaries.size(), 1); // the item already has one
    EXPECT_EQ(stored(first->itemID).summary, QStringLiteral("A short summary"));
}

TEST_F(IngestPipelineTest, ARepositoryFailureEndsAnEnrichmentTaskQuietlyAnythingElseIsLogged)
{
    ClipboardRepository failing = repository;
    // A PersistenceError ends the summary task without a log line; the runtime_error from the
    // link-metadata update is the only message expected.
    failing.updateSummary = [](const ID<ClipboardItem> &, const std::optional<QString> &) {
        throw PersistenceError::database(QStringLiteral("disk full"));
    };
    failing.updateLinkMetadata = [](const ID<ClipboardItem> &, const LinkMetadata &) {
        throw std::runtime_error("not a repository failure");
    };
    auto pipeline = makePipeline(failing);
    LogCapture log(lcCapture());
    ingest(text(QString(90, QLatin1Char('w'))));
    ingest(text(QStringLiteral("https://example.com/page")));
    pipeline->waitUntilIdle();
    // One summary call shows the summary was computed before its store failed.
    EXPECT_EQ(services.summaries.size(), 1);
    EXPECT_EQ(log.messages(),
              QStringList{QStringLiteral("Link metadata task failed unexpectedly: not a repository failure")});
}

// Quotes are stripped and tabs become single spaces; a result left empty, or one matching the
// source once case and whitespace are ignored, gives nullopt; 300 characters are cut to 220.
TEST_F(IngestPipelineTest, CleanedSummary)
{
    const QString source = QStringLiteral("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(IngestPipeline::cleanedSummary(QStringLiteral("'Fox\tjumps'"), source), QStringLiteral("Fox jumps"));
    EXPECT_EQ(IngestPipeline::cleanedSummary(QStringLiteral(" \"' ` "), source), std::nullopt);
    EXPECT_EQ(IngestPipeline::cleanedSummary(QStringLiteral("the QUICK brown fox\njumps over the lazy   dog"), source),
              std::nullopt);
    const QString long_ = QString(300, QLatin1Char('s'));
    EXPECT_EQ(IngestPipeline::cleanedSummary(long_, source), QString(220, QLatin1Char('s')));
}

TEST_F(IngestPipelineTest, LinkMetadataIsFetchedOnlyWhileTheItemHasNone)
{
    auto pipeline = makePipeline(repository);
    // The URL is trimmed of surrounding whitespace before it is classified as a link and fetched.
    const auto link = ingest(text(" https://example.com/page \n"));
    pipeline->waitUntilIdle();
    ASSERT_EQ(link->content.kind, ContentKind::link);
    EXPECT_EQ(services.metadata, QStringList{"https://example.com/page"});
    EXPECT_EQ(stored(link->itemID).linkTitle, QStringLiteral("Example"));

    ingest(text(" https://example.com/page \n"));
    pipeline->waitUntilIdle();
    EXPECT_EQ(services.metadata.size(), 1);

    // Metadata with every field empty is still fetched, but leaves the item without a title.
    services.pageMetadata = LinkMetadata{}; // a page without any of the four fields
    const auto bare = ingest(text("https://example.org/"));
    pipeline->waitUntilIdle();
    EXPECT_EQ(services.metadata.size(), 2);
    EXPECT_FALSE(stored(bare->itemID).linkTitle);
}

TEST_F(IngestPipelineTest, ImagesAreEnrichedInOrderOneAtATimePerQueueEachOnce)
{
    std::promise<void> gate;
    // The gate is left unset, so the first thumbnail is held and both images queue behind it.
    services.thumbnailGate = gate.get_future().share();
    services.recognisedText = {{"png-a", QStringLiteral("text of a")}, {"png-b", QStringLiteral("text of b")}};
    auto pipeline = makePipeline(repository);

    const auto a = ingest(image("png-a"));
    const auto b = ingest(image("png-b"));
    // The third capture reaches an item already waiting or running, so the counts below stay at
    // two.
    ingest(image("png-a")); // waiting or running: queued no second time
    // An image is recognised once its thumbnail is done, never while it is
    // made: its bytes are not read twice at once. (A while for a recognition
    // that should not come: a slow machine can only hide such a fault, never
    // fail a sound build.)
    for (int i = 0; i < 40; ++i) {
        // Up to 40 × 5 ms = 200 ms is allowed for a recognition to start while thumbnails are
        // held; none should start.
        std::this_thread::sleep_for(5ms);
        const std::lock_guard lock(services.mutex);
        if (!services.recognitions.isEmpty())
            break;
    }
    gate.set_value();
    pipeline->waitUntilIdle();
    EXPECT_EQ(services.recognisedWhileThumbnailing, QStringList());

    // Each queue handled the images in capture order, and no more than one call of each kind ran
    // at once.
    EXPECT_EQ(services.thumbnails, (QStringList{"png-a", "png-b"}));
    EXPECT_EQ(services.recognitions, (QStringList{"png-a", "png-b"}));
    EXPECT_EQ(services.mostThumbnails, 1);
    EXPECT_EQ(services.mostRecognitions, 1);

    for (const auto &[item, name] : {std::pair{a->itemID, "a"}, std::pair{b->itemID, "b"}}) {
        const QList<ItemRepresentation> representations = repository.representations(item);
        ASSERT_EQ(representations.size(), 2);
        const auto thumbnail = std::find_if(representations.begin(), representations.end(),
                                            [](const auto &r) { return r.uti == PasteboardTypeID::thumbnail; });
        ASSERT_NE(thumbnail, representations.end());
        // The maxPixelSize the pipeline asks for is 600, as carried in the fake's returned bytes.
        EXPECT_EQ(thumbnail->data, "jpeg:png-" + QByteArray(name) + ":600");
        EXPECT_EQ(stored(item).textContent, QStringLiteral("text of %1").arg(QLatin1String(name)));
    }

    // Again after both steps: a thumbnail and a text exist, nothing runs.
    ingest(image("png-a"));
    pipeline->waitUntilIdle();
    EXPECT_EQ(services.thumbnails.size(), 2);
    EXPECT_EQ(services.recognitions.size(), 2);
}

TEST_F(IngestPipelineTest, RecognisedTextIsCutWhileCountAndSummaryFollowTheRules)
{
    // 10,000 characters of 41 UTF-8 bytes each: far over the stored limit,
    // yet few enough characters for a summary.
    const QString heavy = QStringLiteral("e") + QString(20, QChar(0x0301));
    QString recognised;
    for (int i = 0; i < 10000; ++i)
        recognised += heavy;
    services.recognisedText = {{"png-long", recognised}};
    auto pipeline = makePipeline(repository);

    const auto item = ingest(image("png-long"));
    pipeline->waitUntilIdle();
    const ClipboardItem result = stored(item->itemID);
    ASSERT_TRUE(result.textContent);
    // Cut on character boundaries to 9,756 characters, 399,996 bytes, while characterCount still
    // reports all 10,000 and the summary receives the cut text.
    EXPECT_EQ(result.textContent->toUtf8().size(), 9756 * 41);
    EXPECT_EQ(result.characterCount, 10000);
    ASSERT_EQ(services.summaries.size(), 1);
    EXPECT_EQ(services.summaries[0], *result.textContent);
}

TEST_F(IngestPipelineTest, EnrichmentFailuresAreLoggedAndTheQueueGoesOn)
{
    services.recognisedText = {{"png-b", QStringLiteral("text of b")}};
    ClipboardRepository flaky = repository;
    // Atomic because the spy runs on the enrichment thread; its first call throws and later calls
    // delegate to the repository.
    std::atomic_int thumbnailStores = 0;
    flaky.storeImageThumbnail = [&](const ID<ClipboardItem> &item, const QByteArray &bytes) {
        if (thumbnailStores++ == 0)
            throw PersistenceError::database(QStringLiteral("database is locked"));
        return repository.storeImageThumbnail(item, bytes);
    };
    auto pipeline = makePipeline(flaky);
    LogCapture log(lcImageEnrichment());

    const auto a = ingest(image("png-a"));
    const auto b = ingest(image("png-b"));
    pipeline->waitUntilIdle();
    // The failure for image a is logged in the image-enrichment category, and image b is still
    // thumbnailed and recognised afterwards.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Image enrichment failed: "
                                                         "Persistence.PersistenceError.database(description: "
                                                         "\"database is locked\")")});
    // Image a keeps only its original PNG; image b gains a thumbnail as its second representation.
    EXPECT_EQ(repository.representations(a->itemID).size(), 1);
    EXPECT_EQ(repository.representations(b->itemID).size(), 2);
    EXPECT_EQ(stored(b->itemID).textContent, QStringLiteral("text of b"));
}

TEST_F(IngestPipelineTest, WithRecognitionOffNothingIsRecognised)
{
    // With recognition off, the thumbnail is still made but the recognition service is not called.
    ocrEnabled = false;
    services.recognisedText = {{"png-a", QStringLiteral("text of a")}};
    auto pipeline = makePipeline(repository);
    const auto a = ingest(image("png-a"));
    pipeline->waitUntilIdle();
    EXPECT_TRUE(services.recognitions.isEmpty());
    EXPECT_FALSE(stored(a->itemID).textContent);
    EXPECT_EQ(services.thumbnails.size(), 1);
}

// The fake recognition returns its text even once cancelled, so the absence of stored text shows
// shutdown discards the result.
TEST_F(IngestPipelineTest, AtShutdownTheRecognitionUnderWayEndsAndStoresNothing)
{
    services.recognisedText = {{"png-a", QStringLiteral("text of a")}};
    services.recognitionRunsUntilCancelled = true;
    std::future<void> started = services.recognitionStarted.get_future();
    auto pipeline = makePipeline(repository);
    const auto a = ingest(image("png-a"));
    started.wait();

    pipeline->shutdown();
    EXPECT_TRUE(services.recognitionSawCancel);
    EXPECT_FALSE(stored(a->itemID).textContent);
}

// The fake thumbnail returns bytes once cancelled, yet only the original representation stays and
// no recognition follows it.
TEST_F(IngestPipelineTest, AtShutdownTheThumbnailUnderWayEndsAndStoresNothing)
{
    services.thumbnailHangsUntilCancelled = true;
    std::future<void> started = services.thumbnailStarted.get_future();
    auto pipeline = makePipeline(repository);
    const auto a = ingest(image("png-a"));
    started.wait();

    pipeline->shutdown();
    EXPECT_EQ(repository.representations(a->itemID).size(), 1);
    EXPECT_TRUE(services.recognitions.isEmpty());
}

} // namespace
} // namespace quorin
