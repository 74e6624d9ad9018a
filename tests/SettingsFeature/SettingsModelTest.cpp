/*
 * Tests the settings model against the fixture's fakes and, where storage matters, against a real
 * history database. Each test changes something through the model, runs the queued history or
 * import jobs by hand and flushes posted events. It then checks what the store, the fake
 * pasteboard, the repository and the model report. The cases cover rewriting the clipboard after a
 * behaviour change, pruning on a retention change, clearing history, imports and their stop flag,
 * waiting for background work at teardown, the ignored-applications list and launch at login.
 * RealHistory pairs a fixture with a database from AppDatabase and a live repository over it.
 */
#include "SettingsFixture.h"

#include "Core/Logging.h"
#include "Database/DatabaseWriter.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>

#include <future>
#include <thread>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

// The types set always names both the RTF and the plain-text representation, plus any extra types
// a case adds. The source defaults to none.
RawCapture richTextCapture(std::optional<QString> source = std::nullopt, QSet<QString> extraTypes = {})
{
    QSet<QString> types{QString(PasteboardTypeID::rtf), QString(PasteboardTypeID::plainText)};
    types.unite(extraTypes);
    return RawCapture({{QString(PasteboardTypeID::rtf), QByteArray("{\\rtf1\\ansi {\\b Hello} world}")},
                       {QString(PasteboardTypeID::plainText), QByteArray("Hello world")}},
                      std::move(source), 0, types);
}

class SettingsModelTest : public ::testing::Test {
protected:
    // Declared before `model`, so it is built before makeModel runs and destroyed after the model.
    SettingsFixture fixture;
    std::unique_ptr<SettingsModel> model = fixture.makeModel();
};

// Only the rich-text capture and the one carrying the self-write type are expected to be written
// back, each as a single plain-text representation.
TEST_F(SettingsModelTest, ReapplyingTheBehavioursRewritesOnlyWhatACopyWouldHaveRewritten)
{
    // Makes the ID used by the "ignored application" case count as ignored.
    fixture.settings.ignoredBundleIDs().set({QStringLiteral("org.keepassxc.KeePassXC")});
    struct Case {
        const char *name;
        PlainTextBehavior behavior;
        PasteboardAccessBehavior access;
        std::optional<RawCapture> capture;
        int reads;
        int writes;
    };
    const auto cAQ = PlainTextBehavior::clipboardAndQuorin;
    const auto allow = PasteboardAccessBehavior::platformDefault;
    const QString concealed(PasteboardTypeID::concealed), transient(PasteboardTypeID::transient),
        selfWrite(PasteboardTypeID::selfWrite);
    const std::vector<Case> cases{
        {"quorinOnly reads nothing", PlainTextBehavior::quorinOnly, allow, richTextCapture(), 0, 0},
        {"off reads nothing", PlainTextBehavior::off, allow, richTextCapture(), 0, 0},
        {"denied access reads nothing", cAQ, PasteboardAccessBehavior::alwaysDeny, richTextCapture(), 0, 0},
        {"concealed", cAQ, allow, richTextCapture(std::nullopt, {concealed}), 1, 0},
        {"transient", cAQ, allow, richTextCapture(std::nullopt, {transient}), 1, 0},
        {"ignored application", cAQ, allow, richTextCapture(QStringLiteral("org.keepassxc.KeePassXC")), 1, 0},
        {"empty", cAQ, allow, RawCapture({}, std::nullopt, 0, {}), 1, 0},
        {"nothing readable", cAQ, allow, std::nullopt, 1, 0},
        {"Quorin's own write", cAQ, allow, richTextCapture(std::nullopt, {selfWrite}), 1, 1},
        {"unchanged payload", cAQ, allow, textCapture(QStringLiteral("plain")), 1, 0},
        {"rich text", cAQ, allow, richTextCapture(), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counters are reset for each case so every row stands on its own. Stored settings carry
        // over from the previous row.
        fixture.board->reads = 0;
        fixture.board->writes.clear();
        fixture.board->access = c.access;
        fixture.board->content = c.capture;
        model->changePlainTextBehavior(c.behavior);
        // Delivers whatever the read posted before the counts are checked.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(fixture.settings.plainTextBehavior().get(), c.behavior);
        EXPECT_EQ(fixture.board->reads, c.reads);
        ASSERT_EQ(int(fixture.board->writes.size()), c.writes);
        if (c.writes == 1) {
            ASSERT_EQ(fixture.board->writes.front().representations.size(), 1);
            // The plain text of the rich capture, "Hello world", is the only representation
            // written.
            EXPECT_EQ(fixture.board->writes.front().representations.front().data, QByteArray("Hello world"));
        }
    }
}

TEST_F(SettingsModelTest, ARewriteWaitsForTheReadAndNeverOverwritesANewerCopy)
{
    // Reads wait in pendingReads until the test fails, completes or finishes them.
    fixture.board->deferReads = true;
    fixture.board->content = richTextCapture();

    // The read fails: nothing is written, and the failure is logged.
    model->changePlainTextBehavior(PlainTextBehavior::clipboardAndQuorin);
    ASSERT_EQ(fixture.board->pendingReads.size(), 1u);
    {
        const LogCapture log(lcSettings());
        // Failed inside the LogCapture scope, so only this failure's message is caught.
        fixture.board->failRead();
        ASSERT_EQ(log.messages().size(), 1);
        EXPECT_TRUE(log.messages().front().startsWith(QStringLiteral("Clipboard read failed: ")))
            << log.messages().join(u'\n').toStdString();
    }
    EXPECT_TRUE(fixture.board->writes.empty());

    // The user copies again before the capture arrives.
    model->changeURLCleaningBehavior(URLCleaningBehavior::clipboardAndQuorin);
    EXPECT_EQ(fixture.settings.urlCleaningBehavior().get(), URLCleaningBehavior::clipboardAndQuorin);
    ASSERT_EQ(fixture.board->pendingReads.size(), 1u);
    const auto read = fixture.board->pendingReads.front();
    fixture.board->pendingReads.clear();
    RawCapture stale = richTextCapture();
    // The stale capture keeps the count from before the newer copy. copy() moves the board past
    // that count, so the model is expected to see the mismatch and write nothing.
    stale.changeCount = fixture.board->count;
    fixture.board->copy(textCapture(QStringLiteral("newer")));
    read->addResult(stale);
    read->finish();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(fixture.board->writes.empty());

    // Unchanged since the read: written.
    model->changePlainTextBehavior(PlainTextBehavior::clipboardAndQuorin);
    fixture.board->content = richTextCapture();
    // Content and read result match, so the one rewrite goes through.
    fixture.board->completeRead(richTextCapture());
    EXPECT_EQ(fixture.board->writes.size(), 1u);
}

TEST_F(SettingsModelTest, ChangingTheRetentionStoresItPrunesOnTheLaneAndCountsOrClaimsNothingOnFailure)
{
    QSignalSpy changed(model.get(), &SettingsModel::lastPrunedCountChanged);
    fixture.pruneResult = 5;
    // A fixed time, so the time each prune receives can be compared with the clock.
    fixture.clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    model->changeCapacity(HistoryCapacity::week);
    EXPECT_EQ(fixture.settings.historyCapacity().get(), HistoryCapacity::week);
    // The prune waits for the lane; the count comes when it returns.
    EXPECT_TRUE(fixture.prunes.isEmpty());
    EXPECT_EQ(model->lastPrunedCount(), std::nullopt);
    fixture.runHistoryJobs();
    EXPECT_EQ(model->lastPrunedCount(), 5);
    ASSERT_EQ(fixture.prunes.size(), 1);
    // The prune receives the clock's time at the change.
    EXPECT_EQ(fixture.prunes.front().second, fixture.clock->now());

    // The same value prunes again.
    fixture.pruneResult = 0;
    // Repeating the same capacity still queues a prune, and its 0 replaces the earlier 5.
    model->changeCapacity(HistoryCapacity::week);
    fixture.runHistoryJobs();
    EXPECT_EQ(fixture.prunes.size(), 2);
    EXPECT_EQ(model->lastPrunedCount(), 0);

    // A failed prune leaves no count; the retention stays stored.
    fixture.pruneResult.reset();
    model->changeCapacity(HistoryCapacity::day);
    fixture.runHistoryJobs();
    EXPECT_EQ(model->lastPrunedCount(), std::nullopt);
    EXPECT_EQ(fixture.settings.historyCapacity().get(), HistoryCapacity::day);
    // One signal per change: none to 5, 5 to 0, 0 to none.
    EXPECT_EQ(changed.count(), 3);

    // Of two prunes asked for before either returned, the later one counts.
    fixture.pruneResult = 7;
    model->changeCapacity(HistoryCapacity::week);
    fixture.pruneResult = 2;
    model->changeCapacity(HistoryCapacity::day);
    ASSERT_EQ(fixture.historyJobs.size(), 2u);
    // Runs only the earlier prune, the one that returns 7.
    fixture.historyJobs.front()();
    fixture.historyJobs.pop_front();
    QCoreApplication::sendPostedEvents();
    // The earlier result is not shown while the later prune is still pending.
    EXPECT_EQ(model->lastPrunedCount(), std::nullopt);
    fixture.runHistoryJobs();
    EXPECT_EQ(model->lastPrunedCount(), 2);
    // The later prune's 2 arrives with exactly one more signal.
    EXPECT_EQ(changed.count(), 4);
}

// A settings model over a real history holding items copied long ago, one of
// them pinned.
struct RealHistory {
    // The body runs after every member is initialised, so fixture, database and repository are
    // ready. Stores three texts dated two years before the clock's time and pins "pinned" to a new
    // pinboard.
    RealHistory()
    {
        const QDateTime longAgo = fixture.clock->now().addYears(-2);
        for (const char *text : {"first", "second", "pinned"}) {
            const auto item = repository.upsertByHash(
                *classify({{QString(PasteboardTypeID::plainText), QByteArray(text)}}), std::nullopt, longAgo);
            if (QByteArray(text) == "pinned")
                repository.addToPinboard(item, repository.createPinboard(u"Kept"_qs, u"#FF3B30"_qs).id());
        }
    }
    std::unique_ptr<SettingsModel> makeModel(ClipboardRepository withRepository)
    {
        SettingsModel::Parameters parameters = fixture.modelParameters();
        // Only the repository is swapped, so a test can wrap the real one.
        parameters.repository = std::move(withRepository);
        return std::make_unique<SettingsModel>(std::move(parameters));
    }
    QStringList texts() const
    {
        QStringList texts;
        for (const ClipboardItem &item : repository.recentItems(-1))
            texts << item.textContent.value_or(QString());
        // Sorted, so the order the database returns does not matter.
        texts.sort();
        return texts;
    }

    SettingsFixture fixture;
    // Declared after fixture and before repository, which is built from it.
    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);
};

TEST(SettingsModelRepository, UnlimitedRetentionCountsNothingWithoutTouchingTheDatabase)
{
    RealHistory history;
    const std::unique_ptr<SettingsModel> model = history.makeModel(history.repository);
    // The history's writer is busy: a prune that wrote would wait for it.
    std::promise<void> holding;
    std::promise<void> pruned;
    bool pruneWaited = false;
    // Keeps the writer busy inside a write. A prune that asked for the writer would block until
    // the 30-second wait timed out, which sets pruneWaited.
    std::thread longWrite([&] {
        history.database->write([&](Connection &) {
            holding.set_value();
            pruneWaited = pruned.get_future().wait_for(30s) == std::future_status::timeout;
        });
    });
    // The prune starts only once the write holds the writer.
    holding.get_future().wait();
    model->changeCapacity(HistoryCapacity::unlimited);
    history.fixture.runHistoryJobs();
    pruned.set_value();
    longWrite.join();
    EXPECT_FALSE(pruneWaited);
    EXPECT_EQ(model->lastPrunedCount(), 0);
    // All three two-year-old items are still there.
    EXPECT_EQ(history.texts(), (QStringList{u"first"_qs, u"pinned"_qs, u"second"_qs}));
}

TEST_F(SettingsModelTest, ClearingKeepsPinnedItemsAndLeavesNoCountAlsoAfterAFailure)
{
    RealHistory history;
    bool failClear = false;
    ClipboardRepository repository = history.repository;
    // Wraps the real clear so the test can make it throw without touching the database.
    repository.clearHistory = [&failClear, real = history.repository](bool keepPinned) {
        if (failClear)
            throw PersistenceError::database(QStringLiteral("disk I/O error"));
        real.clearHistory(keepPinned);
    };
    const std::unique_ptr<SettingsModel> model = history.makeModel(repository);

    // Unlimited retention first, so no old item is pruned and the count becomes 0.
    model->changeCapacity(HistoryCapacity::unlimited);
    history.fixture.runHistoryJobs();
    ASSERT_EQ(model->lastPrunedCount(), 0);
    model->clearHistory();
    EXPECT_EQ(history.texts().size(), 3); // on the lane
    history.fixture.runHistoryJobs();
    EXPECT_EQ(history.texts(), QStringList{u"pinned"_qs});
    // A clear leaves no pruned count.
    EXPECT_EQ(model->lastPrunedCount(), std::nullopt);

    // Dated now, so a later prune would not remove it either.
    history.repository.upsertByHash(*classify({{QString(PasteboardTypeID::plainText), QByteArray("third")}}),
                                    std::nullopt, history.fixture.clock->now());
    model->changeCapacity(HistoryCapacity::unlimited);
    history.fixture.runHistoryJobs();
    failClear = true;
    model->clearHistory();
    history.fixture.runHistoryJobs();
    EXPECT_EQ(model->lastPrunedCount(), std::nullopt);
    // The failed clear removed nothing, and the count stays none.
    EXPECT_EQ(history.texts(), (QStringList{u"pinned"_qs, u"third"_qs}));
}

TEST(SettingsModelHistoryLane, TheModelWaitsForARunningPruneWhenItGoes)
{
    SettingsFixture fixture;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> pruneReturned = false;
    ClipboardRepository repository = fixture.repository();
    // Blocks the lane until the test releases it, then reports one pruned item.
    repository.prune = [&](HistoryCapacity, const QDateTime &) -> qint64 {
        started.set_value();
        release.get_future().wait();
        pruneReturned = true;
        return 1;
    };
    QThreadPool lane;
    SettingsModel::Parameters parameters = fixture.modelParameters();
    parameters.repository = repository;
    // A real pool, so the prune runs alongside this thread.
    parameters.backgroundWork.historyLane = [&lane](std::function<void()> job) { lane.start(std::move(job)); };
    auto model = std::make_unique<SettingsModel>(std::move(parameters));
    model->changeCapacity(HistoryCapacity::day);
    // Teardown starts only once the prune is running.
    started.get_future().wait();

    // Released once the model's end waits for it (the GUI thread blocks
    // there): a model that did not wait would be gone first.
    const pid_t guiThread = testing::currentThreadId();
    std::thread releaser([&] {
        // If the GUI thread never blocks, the expectation fails but the prune is still released,
        // so the test cannot hang here.
        EXPECT_TRUE(testing::waitUntilThreadSleeps(guiThread));
        release.set_value();
    });
    model.reset();
    // True only if reset() returned after the prune had finished.
    EXPECT_TRUE(pruneReturned);
    releaser.join();
    lane.waitForDone();
    QCoreApplication::sendPostedEvents(); // the result finds no model
}

TEST_F(SettingsModelTest, AnImportRunsOnItsThreadPublishesItsResultThenClearsTheFlag)
{
    QStringList order;
    QObject::connect(model.get(), &SettingsModel::lastImportResultChanged, model.get(),
                     [&] { order << (model->lastImportResult() ? QStringLiteral("result") : QStringLiteral("none")); });
    QObject::connect(model.get(), &SettingsModel::isImportingChanged, model.get(),
                     [&] { order << (model->isImporting() ? QStringLiteral("importing") : QStringLiteral("idle")); });
    QString importedSource;
    QDateTime importedAt;
    fixture.importer = [&](const QString &source, const QDateTime &now, const std::atomic<bool> &) {
        importedSource = source;
        importedAt = now;
        return PasteImportResult{240, 3, 2};
    };
    const QDateTime requested = fixture.clock->now();
    // The importing flag is expected to be set before the job runs.
    model->importFromPaste(QStringLiteral("/tmp/Paste.db"));
    EXPECT_TRUE(model->isImporting());
    // A second request while one runs is dropped.
    model->importFromPaste(QStringLiteral("/tmp/Other.db"));
    EXPECT_EQ(fixture.importJobs.size(), 1u);

    // The clock moves before the job runs, and the importer is expected to get the time of the
    // request.
    fixture.clock->advance(1h);
    fixture.runImport();
    EXPECT_EQ(importedSource, QStringLiteral("/tmp/Paste.db"));
    EXPECT_EQ(importedAt, requested);
    EXPECT_EQ(model->lastImportResult(), (PasteImportResult{240, 3, 2}));
    EXPECT_FALSE(model->isImporting());
    // Expected sequence: importing set, old result cleared, new result set, then idle.
    EXPECT_EQ(order, (QStringList{QStringLiteral("importing"), QStringLiteral("none"), QStringLiteral("result"),
                                  QStringLiteral("idle")}));

    // A failure: no result, and idle again.
    fixture.importer = [](const QString &, const QDateTime &, const std::atomic<bool> &) -> PasteImportResult {
        // The throw is expected to stay inside the model: no result and the flag cleared.
        throw PersistenceError::database(QStringLiteral("not a database"));
    };
    model->importFromPaste(QStringLiteral("/tmp/Broken.db"));
    fixture.runImport();
    EXPECT_EQ(model->lastImportResult(), std::nullopt);
    EXPECT_FALSE(model->isImporting());
}

TEST_F(SettingsModelTest, ATeardownRaisesTheStopFlagAndWaitsForTheRunningImport)
{
    std::atomic<bool> started = false;
    std::atomic<bool> sawStop = false;
    fixture.importer = [&](const QString &, const QDateTime &, const std::atomic<bool> &stop) {
        started = true;
        while (!stop)
            std::this_thread::yield();
        sawStop = true;
        return PasteImportResult{1, 0, 0};
    };
    model->importFromPaste(QStringLiteral("/tmp/Paste.db"));
    // Runs the queued job on a real thread, so teardown has a running import to stop.
    std::thread worker(std::move(fixture.importJobs.front()));
    fixture.importJobs.clear();
    while (!started)
        std::this_thread::yield();
    // reset() is expected to raise the stop flag and return only after the importer has seen it.
    model.reset();
    EXPECT_TRUE(sawStop);
    worker.join();
    // The result has no model left to go to.
    QCoreApplication::sendPostedEvents();
}

TEST_F(SettingsModelTest, IgnoredApplicationsSortByCodePointAndChangeOnlyWhenTheyMust)
{
    fixture.appNames.insert(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
    // Mixed-case and non-ASCII IDs, added in an order that differs from the expected one.
    model->addIgnoredApps({QStringLiteral("alpha"), QStringLiteral("Zeta"), QStringLiteral("org.kde.kate"),
                           QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBD\x81")});
    QStringList ids, names;
    for (const IgnoredAppRow &row : model->ignoredAppRows()) {
        ids << row.bundleID;
        names << row.name;
    }
    // U+FF41 sorts before U+1F600 by code point, after it by UTF-16 unit.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("org.kde.kate"),
                                QString::fromUtf8("\xEF\xBD\x81"), QString::fromUtf8("\xF0\x9F\x98\x80")}));
    // A known ID gets its display name, and an unknown ID shows as the ID itself.
    EXPECT_EQ(names[2], QStringLiteral("Kate"));
    EXPECT_EQ(names[0], QStringLiteral("Zeta"));

    int changes = 0;
    // Counts every write of the stored set after this point.
    fixture.settings.ignoredBundleIDs().observe(model.get(), [&](const QSet<QString> &) { ++changes; });
    model->addIgnoredApps({});
    model->addIgnoredApps({QStringLiteral("alpha")});
    // Adding nothing, or an ID already present, leaves the store untouched.
    EXPECT_EQ(changes, 0);
    model->removeIgnoredApp(QStringLiteral("alpha"));
    model->removeIgnoredApp(QStringLiteral("absent"));
    // Only the real removal wrote. Removing an absent ID did not.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(fixture.settings.ignoredBundleIDs().get().contains(QStringLiteral("alpha")));
}

TEST_F(SettingsModelTest, TheLaunchStatusIsReadAgainAfterEveryRequestAndARefusalIsDropped)
{
    // The fixture enables the status, and the model shows it by reading the status again.
    model->setLaunchAtLogin(true);
    EXPECT_EQ(model->launchStatus(), LaunchAtLoginStatus::enabled);
    fixture.refuseLogin = true;
    // The fixture records the request, then throws and keeps the status enabled. The test expects
    // no exception to reach here.
    model->setLaunchAtLogin(false);
    EXPECT_EQ(model->launchStatus(), LaunchAtLoginStatus::enabled);
    EXPECT_EQ(fixture.loginRequests, (QList<bool>{true, false}));
    // The app bundle client's local file URL, given back as a plain path.
    EXPECT_EQ(model->runningAppPath(), QStringLiteral("/opt/My Apps/quorin"));
}

} // namespace
} // namespace quorin::testing
