/*
 * Tests how the panel model's tab and edit operations write to the clipboard repository, what they
 * reload afterwards, and how they move the tab selection and the drag state. The fixture stores
 * three texts and two pinboards. It can also wrap each repository operation in a lambda that
 * appends the operation's name to `calls` and throws a persistence error for one chosen name. Each
 * case drains the edits executor and then compares the exact sequence of writes and reloads.
 * Further tests cover logged failures, wrapping tab navigation, focus clamping after a pinboard
 * goes, and a deletion left unfinished by an earlier repository. A derived fixture runs edits on a
 * one-thread pool whose deleteItem blocks on a semaphore, so tests can watch the panel while a
 * deletion is in flight.
 */
#include "PanelFeature/Model/PanelModel.h"
#include "PanelModelFixture.h"
#include "support/LogCapture.h"

#include "Core/Logging.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/PersistenceError.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <thread>

namespace quorin {
namespace {

using namespace quorin::testing;

// Adds helpers for the tab tests: a fixed set of boards, call recording with one injected failure,
// and a readable name for the selected tab. The optional members stay empty until storeBoards
// runs.
class PanelModelTabsTest : public PanelModelTest {
protected:
    // Three texts (the newest, "charlie", first); "Work" holds alpha and
    // bravo, "Home" nothing.
    void storeBoards()
    {
        // The storing order sets recency: charlie, stored last, heads the history list, which
        // therefore reads charlie, bravo, alpha.
        alpha = storeText(QStringLiteral("alpha"));
        bravo = storeText(QStringLiteral("bravo"));
        charlie = storeText(QStringLiteral("charlie"));
        work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
        home = repository.createPinboard(QStringLiteral("Home"), QStringLiteral("#34C759"));
        // Membership is written straight to the repository before any model is made, so the model
        // finds it on its first load.
        repository.addToPinboard(alpha->id(), work->id());
        repository.addToPinboard(bravo->id(), work->id());
    }

    // Records each call of the operations the tab and edit operations use,
    // and makes `failing` throw.
    void recordEdits(const QString &failing)
    {
        // Snapshot of the unwrapped operations. Each wrapper calls through this copy; calling
        // `repository` itself would make a wrapper call itself.
        const ClipboardRepository live = repository;
        // The name is appended before the throw, so a failing call still appears in `calls`. An
        // empty `failing` matches none of the names below, so nothing throws.
        const auto check = [this, failing](const QString &name) {
            calls << name;
            if (name == failing)
                throw PersistenceError::database(QStringLiteral("disk I/O error"));
        };
        // The wrappers capture `check` and `live` by value, so they keep working after this
        // function returns. Operations not wrapped here keep their live behaviour and are not
        // recorded.
        repository.createPinboard = [=](const QString &name, const QString &colour) {
            check("createPinboard");
            return live.createPinboard(name, colour);
        };
        repository.renamePinboard = [=](const ID<Pinboard> &pinboard, const QString &name) {
            check("renamePinboard");
            live.renamePinboard(pinboard, name);
        };
        repository.recolorPinboard = [=](const ID<Pinboard> &pinboard, const QString &colour) {
            check("recolorPinboard");
            live.recolorPinboard(pinboard, colour);
        };
        repository.deletePinboard = [=](const ID<Pinboard> &pinboard) {
            check("deletePinboard");
            live.deletePinboard(pinboard);
        };
        repository.addToPinboard = [=](const ID<ClipboardItem> &item, const ID<Pinboard> &pinboard) {
            check("addToPinboard");
            live.addToPinboard(item, pinboard);
        };
        repository.removeFromPinboard = [=](const ID<ClipboardItem> &item, const ID<Pinboard> &pinboard) {
            check("removeFromPinboard");
            live.removeFromPinboard(item, pinboard);
        };
        // Recorded as "delete", which is the name the table rows below expect for this operation.
        repository.deleteItem = [=](const ID<ClipboardItem> &item) {
            check("delete");
            live.deleteItem(item);
        };
        repository.renameItem = [=](const ID<ClipboardItem> &item, const std::optional<QString> &name) {
            check("renameItem");
            live.renameItem(item, name);
        };
        repository.updateText = [=](const ID<ClipboardItem> &item, const QString &text) {
            check("updateText");
            live.updateText(item, text);
        };
        // Reads are recorded as well, so each expected list also shows which list the model
        // reloaded after its write.
        repository.recentItems = [=](qint64 limit) {
            check("recentItems");
            return live.recentItems(limit);
        };
        repository.items = [=](const ID<Pinboard> &pinboard) {
            check("items");
            return live.items(pinboard);
        };
        repository.pinboards = [=] {
            check("pinboards");
            return live.pinboards();
        };
    }

    // The tab's name: "history", a pinboard's name, or "new".
    QString tabName(const PanelModel &panel)
    {
        // The history tab has no pinboard ID, so it is checked before pinboardID() is
        // dereferenced.
        if (panel.selectedTab().isHistory())
            return QStringLiteral("history");
        for (const Pinboard &pinboard : panel.pinboards())
            if (pinboard.id() == *panel.selectedTab().pinboardID())
                return pinboard.name;
        // Returned when the selected pinboard is missing from the model's list, so a stale
        // selection fails the comparison instead of matching.
        return QStringLiteral("?");
    }

    // Set by storeBoards; a test that skips it must not dereference these.
    std::optional<ClipboardItem> alpha, bravo, charlie;
    std::optional<Pinboard> work, home;
};

// For each edit, once succeeding and once with one repository call failing, builds a fresh
// database with Work selected and alpha being dragged. It then compares the recorded calls, the
// selected tab and whether the drag survived.
TEST_F(PanelModelTabsTest, EachEditWritesThenReloadsWhatItShould)
{
    using Run = std::function<void(PanelModel &)>;
    // One case. `failing` names the recorded call that throws (empty for none), `calls` is the
    // expected order of writes and reloads, `tab` is the expected tab name, and `dragKept` says
    // whether a dragged item ID remains.
    struct Row {
        const char *operation;
        const char *failing;
        Run run;
        QStringList calls;
        const char *tab;
        bool dragKept;
    };
    const Run createPinboard = [](PanelModel &panel) { panel.createPinboard("New", "#007AFF"); };
    const Run createContaining = [this](PanelModel &panel) { panel.createPinboard(charlie->id(), "New", "#007AFF"); };
    const Run rename = [this](PanelModel &panel) { panel.renamePinboard(home->id(), "House"); };
    const Run recolor = [this](PanelModel &panel) { panel.recolorPinboard(home->id(), "#AF52DE"); };
    const Run deleteSelected = [this](PanelModel &panel) { panel.deletePinboard(work->id()); };
    const Run add = [this](PanelModel &panel) { panel.addToPinboard(*charlie, home->id()); };
    const Run drop = [this](PanelModel &panel) { panel.dropItemToPinboard(charlie->id(), home->id()); };
    const Run remove = [this](PanelModel &panel) { panel.removeFromPinboard(*alpha); };
    const Run deleteItem = [this](PanelModel &panel) { panel.deleteItem(*alpha); };
    const Run renameItem = [this](PanelModel &panel) { panel.renameItem(*alpha, " snippet "); };
    const Run updateText = [this](PanelModel &panel) { panel.updateItemText(*alpha, "alpha, edited"); };
    // A created pinboard reloads pinboards only if its write succeeds, while a failed rename or
    // recolor still reloads them. Deleting the selected Work switches to history and reloads
    // recentItems; if that delete fails, the panel stays on Work and reloads its items. A
    // successful drop selects Home and ends the drag. A create-containing whose add fails still
    // selects New.
    const std::vector<Row> rows{
        {"createPinboard", "", createPinboard, {"createPinboard", "pinboards"}, "Work", true},
        {"createPinboard", "createPinboard", createPinboard, {"createPinboard"}, "Work", true},
        {"createPinboard(containing:)",
         "",
         createContaining,
         {"createPinboard", "addToPinboard", "pinboards", "items"},
         "New",
         false},
        {"createPinboard(containing:)", "createPinboard", createContaining, {"createPinboard"}, "Work", true},
        {"createPinboard(containing:)",
         "addToPinboard",
         createContaining,
         {"createPinboard", "addToPinboard", "pinboards", "items"},
         "New",
         false},
        {"renamePinboard", "", rename, {"renamePinboard", "pinboards"}, "Work", true},
        {"renamePinboard", "renamePinboard", rename, {"renamePinboard", "pinboards"}, "Work", true},
        {"recolorPinboard", "", recolor, {"recolorPinboard", "pinboards"}, "Work", true},
        {"recolorPinboard", "recolorPinboard", recolor, {"recolorPinboard", "pinboards"}, "Work", true},
        {"deletePinboard", "", deleteSelected, {"deletePinboard", "pinboards", "recentItems"}, "history", true},
        {"deletePinboard", "deletePinboard", deleteSelected, {"deletePinboard", "pinboards", "items"}, "Work", true},
        {"addToPinboard", "", add, {"addToPinboard", "items"}, "Work", true},
        {"addToPinboard", "addToPinboard", add, {"addToPinboard", "items"}, "Work", true},
        {"dropItemToPinboard", "", drop, {"addToPinboard", "items"}, "Home", false},
        {"dropItemToPinboard", "addToPinboard", drop, {"addToPinboard"}, "Work", true},
        {"removeFromPinboard", "", remove, {"removeFromPinboard", "items"}, "Work", true},
        {"removeFromPinboard", "removeFromPinboard", remove, {"removeFromPinboard", "items"}, "Work", true},
        {"deleteItem", "", deleteItem, {"delete", "items"}, "Work", true},
        {"deleteItem", "delete", deleteItem, {"delete", "items"}, "Work", true},
        {"renameItem", "", renameItem, {"renameItem", "items"}, "Work", true},
        {"renameItem", "renameItem", renameItem, {"renameItem", "items"}, "Work", true},
        {"updateItemText", "", updateText, {"updateText", "items"}, "Work", true},
        {"updateItemText", "updateText", updateText, {"updateText"}, "Work", true},
    };
    // Each row rebuilds the database and the repository, so neither writes nor wrappers carry over
    // from the previous row.
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + (*row.failing ? std::string(", failing ") + row.failing : ""));
        database = AppDatabase::appDatabase(true);
        repository = ClipboardRepository::live(database);
        storeBoards();
        recordEdits(QString::fromLatin1(row.failing));
        const auto panel = makeModel();
        panel->open();
        panel->selectTab(PanelTab::pinboard(work->id()));
        panel->beginDraggingItem(alpha->id());
        // Discards the calls made by opening, selecting and starting the drag, so only the edit's
        // own calls are compared.
        takeCalls();

        row.run(*panel);
        // The edit's writes and reloads happen only when the edits executor is drained, so the
        // checks must come after this call.
        edits.runAll();
        EXPECT_EQ(takeCalls(), row.calls);
        EXPECT_EQ(tabName(*panel), QString::fromLatin1(row.tab));
        // A row expects the drag to end only where the selected tab changed to another pinboard.
        EXPECT_EQ(panel->currentDraggedItemID().has_value(), row.dragKept);
    }
}

// A failed edit stays off the screen but not out of the log: the
// repository's own error as an error, anything else as a fault.
TEST_F(PanelModelTabsTest, AFailedEditIsLoggedAndTheListStillReloads)
{
    storeBoards();
    // The repository's own error type, so this failure must be logged with the "failed:" wording.
    repository.renamePinboard = [](const ID<Pinboard> &, const QString &) {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    // Not a PersistenceError, so this one must take the "failed unexpectedly" wording.
    repository.deleteItem = [](const ID<ClipboardItem> &) { throw std::logic_error("not a repository failure"); };
    PanelModel &panel = model();
    panel.open();
    // Captures the panel's log category from here on, so setup messages are not compared.
    LogCapture log(lcPanel());
    panel.renamePinboard(work->id(), QStringLiteral("Job"));
    panel.deleteItem(*alpha);
    edits.runAll();
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("Renaming a pinboard failed: Persistence.PersistenceError.database("
                                          "description: \"disk I/O error\")"),
                           QStringLiteral("Deleting an item failed unexpectedly: not a repository failure")}));
    // Both writes threw and left the store unchanged, so the reloads still show Work and all three
    // texts.
    QStringList titles;
    for (const TabChip &chip : panel.chips())
        titles << chip.title;
    EXPECT_TRUE(titles.contains("Work"));
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "bravo", "alpha"}));
}

TEST_F(PanelModelTabsTest, TheStoredStateShowsAfterEachEdit)
{
    storeBoards();
    PanelModel &panel = model();
    panel.open();
    panel.createPinboard(charlie->id(), QStringLiteral("New"), QStringLiteral("#007AFF"));
    // History plus Work and Home; New appears only once the queued edit runs.
    EXPECT_EQ(panel.chips().size(), 3) << "stored on the edits executor";
    edits.runAll();
    // The create selects the new pinboard, which holds only charlie.
    EXPECT_EQ(visibleTexts(), QStringList{"charlie"});
    EXPECT_EQ(panel.chips().last().title, "New");

    // The drop selects Home, whose only card is now alpha.
    panel.dropItemToPinboard(alpha->id(), home->id());
    edits.runAll();
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});

    // A name of spaces only clears the name; another is trimmed.
    panel.renameItem(*alpha, QStringLiteral("  Greeting\n"));
    edits.runAll();
    EXPECT_EQ(panel.visibleItems()[0].name, "Greeting");
    panel.renameItem(*alpha, QStringLiteral(" \t "));
    edits.runAll();
    EXPECT_EQ(panel.visibleItems()[0].name, std::nullopt);

    // An empty text changes nothing and keeps the reading.
    interpretations[QStringLiteral("alpha")] =
        Interpretation{"test", 1, "Reading", InterpretationKind::plain(), {{"Value", "value"}}, std::nullopt};
    panel.loadInterpretation(*alpha);
    general.runAll();
    // Empty text is refused: once the executor runs, the future yields false, and both the stored
    // text and the cached reading stay.
    const QFuture<bool> refused = panel.updateItemText(*alpha, QString());
    edits.runAll();
    ASSERT_TRUE(refused.isFinished());
    EXPECT_FALSE(refused.result());
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});
    EXPECT_TRUE(panel.interpretation(alpha->id()).has_value());
    // A real update finishes only after the edits executor runs; it then drops alpha's cached
    // reading and keeps focus on the first card.
    const QFuture<bool> stored = panel.updateItemText(*alpha, QStringLiteral("alpha, edited"));
    EXPECT_FALSE(stored.isFinished()) << "stored on the edits executor";
    edits.runAll();
    ASSERT_TRUE(stored.isFinished());
    EXPECT_TRUE(stored.result());
    EXPECT_EQ(visibleTexts(), QStringList{"alpha, edited"});
    EXPECT_EQ(panel.interpretation(alpha->id()), std::nullopt);
    EXPECT_EQ(panel.focusedIndex(), 0);

    // Taking a card off a pinboard needs a pinboard tab.
    panel.selectTab(PanelTab::history());
    // On the history tab this queues nothing, so alpha stays on Home.
    panel.removeFromPinboard(*alpha);
    EXPECT_EQ(edits.pending(), 0u);
    EXPECT_EQ(repository.items(home->id()).size(), 1);
}

TEST_F(PanelModelTabsTest, TabsWrapBothWaysAndSelectingClearsTheSearch)
{
    storeBoards();
    PanelModel &panel = model();
    panel.open();
    // The tabs run history, Work, Home. Going back from the opening history tab wraps to Home, and
    // going forward from Home wraps to history.
    panel.previousTab();
    EXPECT_EQ(tabName(panel), "Home");
    panel.nextTab();
    EXPECT_EQ(tabName(panel), "history");
    panel.nextTab();
    EXPECT_EQ(tabName(panel), "Work");
    // Work lists alpha before bravo, unlike the newest-first history order.
    EXPECT_EQ(visibleTexts(), (QStringList{"alpha", "bravo"}));

    panel.setSourceAppFilter(true, false); // no source: keeps both
    panel.setSearchText(QStringLiteral("charlie"));
    panel.selectTab(PanelTab::pinboard(home->id()));
    // Selecting a tab empties the search, and no search job is left pending even after the clock
    // moves on a second.
    EXPECT_EQ(panel.searchText(), QString());
    EXPECT_TRUE(panel.sourceFilter().has_value()) << "the filter stays";
    EXPECT_TRUE(panel.visibleItems().isEmpty());
    EXPECT_EQ(panel.emptyStateMessage(), "No items in this pinboard — right-click a card to add it");
    clock->advance(1s);
    EXPECT_EQ(search.pending(), 0u);

    // A default ID matches no tab, so the selection stays on Home.
    panel.selectTab(PanelTab::pinboard(ID<Pinboard>())); // not a tab
    EXPECT_EQ(tabName(panel), "Home");

    // With only the history tab, both reselect it.
    repository.deletePinboard(work->id());
    repository.deletePinboard(home->id());
    panel.reloadPinboards();
    panel.nextTab();
    panel.previousTab();
    EXPECT_EQ(tabName(panel), "history");
}

TEST_F(PanelModelTabsTest, DeletingTheSelectedPinboardShowsTheHistoryWithTheFocusIndexClamped)
{
    storeBoards();
    // Work now holds five items: alpha, bravo and the three "more" texts, so focus index 4 is its
    // last card.
    for (int i = 0; i < 3; ++i)
        repository.addToPinboard(storeText(QStringLiteral("more %1").arg(i)).id(), work->id());
    PanelModel &panel = model();
    panel.open();
    panel.selectTab(PanelTab::pinboard(work->id()));
    panel.moveFocus(4);
    ASSERT_EQ(panel.focusedIndex(), 4);
    // Removing charlie and bravo directly leaves four texts in history: alpha and the three "more"
    // texts.
    repository.deleteItem(charlie->id());
    repository.deleteItem(bravo->id());

    panel.deletePinboard(work->id());
    edits.runAll();
    EXPECT_EQ(panel.selectedTab(), PanelTab::history());
    EXPECT_EQ(visibleTexts().size(), 4);
    // Focus 4 has no card among the four history items (indices 0 to 3), so it is clamped to the
    // last, 3.
    EXPECT_EQ(panel.focusedIndex(), 3);
    EXPECT_EQ(panel.tabs(), (QList<PanelTab>{PanelTab::history(), PanelTab::pinboard(home->id())}));
}

// A deletion that the last run of the program recorded and did not end
// (it quit or was killed meanwhile): the card never shows, not on the
// pinboard either, and the item is deleted on the edits executor.
TEST_F(PanelModelTabsTest, ADeletionTheLastRunLeftIsDoneAndItsCardNeverShows)
{
    storeBoards();
    // A second repository on the same database stands in for the earlier run. After stopDeletions
    // its deleteItem throws and bravo stays stored.
    const ClipboardRepository lastRun = ClipboardRepository::live(database);
    lastRun.stopDeletions();
    EXPECT_THROW(lastRun.deleteItem(bravo->id()), PersistenceError);
    ASSERT_TRUE(repository.item(bravo->id()).has_value());

    PanelModel &panel = model();
    panel.open();
    // Opening already hides bravo, both from history and from Work.
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "alpha"}));
    panel.selectTab(PanelTab::pinboard(work->id()));
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});
    // Opening queues exactly one job to finish the deletion; running it removes bravo, empties the
    // pending list and sets no failure.
    ASSERT_EQ(edits.pending(), 1u);
    edits.runAll();
    EXPECT_FALSE(repository.item(bravo->id()).has_value());
    EXPECT_TRUE(repository.pendingDeletions().isEmpty());
    EXPECT_EQ(panel.deletionFailure(), std::nullopt);
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});
}

// Deleting an item can take seconds (a list of a million files): it runs on a
// thread of its own, here one whose repository waits until the test lets it
// go, while the GUI thread carries on.
class PanelModelDeletionTest : public PanelModelTabsTest {
protected:
    // Edit jobs go to `worker`, whose single thread runs them one after another, off the test's
    // thread.
    void SetUp() override
    {
        storeBoards();
        worker.setMaxThreadCount(1);
        liveEdits = [this](PanelExecutors::Job job) { worker.start(std::move(job)); };
        const ClipboardRepository live = repository;
        // Each call counts itself and releases `started` before waiting on `gate`. A test can
        // therefore tell that the deletion is in flight and decide when it may commit.
        repository.deleteItem = [this, live](const ID<ClipboardItem> &item) {
            ++deletions;
            started.release();
            // Bounded: a deletion run on the GUI thread would wait forever.
            gate.tryAcquire(1, 10000);
            live.deleteItem(item);
        };
    }

    // Releases enough permits for any blocked deletion to go on, then waits for the pool before
    // the members are destroyed.
    void TearDown() override
    {
        gate.release(100);
        worker.waitForDone();
    }

    // The deletion asked for has started on the worker.
    bool deletionStarted() { return started.tryAcquire(1, 10000); }

    QThreadPool worker;
    // Released once per deleteItem call that reaches the repository.
    QSemaphore started;
    // Starts with no permits, so every deletion blocks until the test releases one or ten seconds
    // pass.
    QSemaphore gate;
    // Atomic because the worker increments it while the test thread reads it.
    std::atomic<int> deletions = 0;
};

TEST_F(PanelModelDeletionTest, TheCardGoesAtOnceAndNoLoadShowsTheItemWhileItIsDeleted)
{
    PanelModel &panel = model();
    panel.open();
    // History reads charlie, bravo, alpha, so index 1 is bravo.
    panel.moveFocus(1);
    ASSERT_EQ(panel.focusedItem()->id(), bravo->id());

    panel.deleteItem(*bravo);
    ASSERT_TRUE(deletionStarted()) << "this thread returned while the deletion waits";
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "alpha"}));
    // Focus stays at index 1, which now holds alpha.
    EXPECT_EQ(panel.focusedItem()->id(), alpha->id()) << "focus keeps its place";
    ASSERT_TRUE(repository.item(bravo->id()).has_value()) << "not committed yet";

    // The panel shown again, the pinboard that holds it, a search for it,
    // a commit of another write, the number keys: none brings it back.
    panel.open();
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "alpha"}));
    panel.selectTab(PanelTab::pinboard(work->id()));
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});
    panel.selectTab(PanelTab::history());
    panel.setSearchText(QStringLiteral("bravo"));
    // The clock is moved past the search delay before the search jobs run.
    clock->advance(150ms);
    search.runAll();
    EXPECT_EQ(visibleTexts(), QStringList());
    panel.setSearchText(QString());
    clock->advance(150ms);
    panel.startObserving();
    // A write from outside while observing triggers a reload, which must still leave bravo out.
    repository.renameItem(charlie->id(), QStringLiteral("Note"));
    deliver();
    clock->advance(80ms);
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "alpha"}));
    // Number 2 picks the second visible card, alpha, because bravo is hidden.
    panel.selectByNumber(2, false);
    deliver();
    ASSERT_EQ(pasteRequests.size(), 1U);
    EXPECT_EQ(pasteRequests[0].itemID, alpha->id());

    // Delete pressed again on the same item asks for nothing more; a second
    // item deleted meanwhile waits for the first.
    panel.deleteItem(*bravo);
    panel.deleteItem(*alpha);
    EXPECT_EQ(visibleTexts(), QStringList{"charlie"});
    EXPECT_EQ(deletions.load(), 1);

    // One permit for each of the two queued deletions.
    gate.release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deletions == 2 && worker.activeThreadCount() == 0; }, 10000));
    deliver();
    EXPECT_EQ(texts(repository.recentItems(10)), QStringList{"charlie"});
    EXPECT_EQ(visibleTexts(), QStringList{"charlie"});
    EXPECT_EQ(panel.deletionFailure(), std::nullopt);
}

// The history's writer is the deletion's until it commits: edits asked for
// meanwhile wait behind it on its thread, in order, not on this one.
TEST_F(PanelModelDeletionTest, EditsAskedForMeanwhileRunAfterTheDeletionInOrder)
{
    PanelModel &panel = model();
    panel.open();
    panel.deleteItem(*bravo);
    ASSERT_TRUE(deletionStarted());

    // These four edits queue behind the deletion on the worker's single thread, so none is stored
    // yet.
    panel.renameItem(*charlie, QStringLiteral("First"));
    panel.addToPinboard(*charlie, home->id());
    panel.renameItem(*charlie, QStringLiteral("Second"));
    panel.renamePinboard(home->id(), QStringLiteral("House"));
    EXPECT_EQ(storedItem(charlie->id()).name, std::nullopt) << "not before the deletion";
    EXPECT_TRUE(repository.items(home->id()).isEmpty());

    // One permit suffices: only bravo's deletion waits on the gate.
    gate.release();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.pinboards().size() == 2 && panel.pinboards()[1].name == "House"; }, 10000));
    EXPECT_EQ(storedItem(charlie->id()).name, QStringLiteral("Second"));
    EXPECT_EQ(texts(repository.items(home->id())), QStringList{"charlie"});
    EXPECT_FALSE(repository.item(bravo->id()).has_value());
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "alpha"}));

    // With nothing of the panel's queued, an edit goes there all the same:
    // the writer may be another thread's (sync, a prune) just then.
    database->refuseWritesOn(std::this_thread::get_id());
    panel.renameItem(*alpha, QStringLiteral("Now"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.visibleItems().back().name == QStringLiteral("Now"); }, 10000));
    database->refuseWritesOn({});
    EXPECT_EQ(storedItem(alpha->id()).name, QStringLiteral("Now"));
}

// A deletion that fails part way through the item's rows is rolled back
// whole: the card comes back with every file, and the header says so.
TEST_F(PanelModelDeletionTest, AFailedDeletionBringsTheCardBackWholeAndSaysSo)
{
    QList<RawRepresentation> files;
    // Two thousand file rows, so the deletion has many rows to remove before it reaches the
    // refused one.
    for (int i = 0; i < 2000; ++i)
        files.append({QString(PasteboardTypeID::fileURL), "file:///home/someone/" + QByteArray::number(i)});
    const ClipboardItem list = store(captured(files));
    const auto rows = [&] { return repository.representations(list.id()).size(); };
    const qsizetype stored = rows();
    // The temporary trigger aborts the delete of the row for path 1500, so the deletion fails
    // partway and must be rolled back.
    database->write([](Connection &db) {
        db.executeScript(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON main.\"itemRepresentations\" "
                                        "WHEN old.\"data\" = CAST('file:///home/someone/1500' AS BLOB) "
                                        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    });
    PanelModel &panel = model();
    panel.open();
    // The new list is the newest item, so it heads history and holds focus.
    ASSERT_EQ(panel.focusedItem()->id(), list.id());
    LogCapture log(lcPanel());

    panel.deleteItem(list);
    ASSERT_TRUE(deletionStarted());
    EXPECT_EQ(visibleTexts(), (QStringList{"charlie", "bravo", "alpha"}));
    gate.release();
    // Waits until the rolled-back item returns, making four cards again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.visibleItems().size() == 4; }, 10000));

    EXPECT_EQ(panel.visibleItems()[0].id(), list.id());
    // Focus moved to charlie when the card vanished and stays there when the card returns at index
    // 0.
    EXPECT_EQ(panel.focusedItem()->id(), charlie->id()) << "focus stays where the user took it";
    // Every representation row is back after the rollback.
    EXPECT_EQ(rows(), stored);
    EXPECT_EQ(panel.deletionFailure(), QStringLiteral("Couldn’t delete the item"));
    EXPECT_EQ(panel.headerNotice(), panel.deletionFailure());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages()[0].startsWith(QStringLiteral("Deleting an item failed: ")))
        << log.messages()[0].toStdString();

    // A notice about copies comes first. The failure came while the panel
    // was hidden: the next showing tells it, and the one after does not.
    panel.setCaptureNotice(QStringLiteral("Copies aren’t saved"));
    EXPECT_EQ(panel.headerNotice(), QStringLiteral("Copies aren’t saved"));
    panel.setCaptureNotice(std::nullopt);
    // The failure came while the panel was not shown: the first showing reports it and the next
    // one does not.
    for (const bool told : {true, false}) {
        panel.open();
        panel.startObserving();
        EXPECT_EQ(panel.deletionFailure().has_value(), told);
        panel.stopObserving();
    }

    // One that comes while the panel shows is told in that showing alone.
    panel.open();
    panel.startObserving();
    panel.deleteItem(list);
    ASSERT_TRUE(deletionStarted());
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.deletionFailure().has_value(); }, 10000));
    panel.stopObserving();
    EXPECT_EQ(panel.deletionFailure(), std::nullopt);
}

// The model goes (Quorin quits) while the deletion runs: the deletion ends
// on its own thread and reaches nothing of the model.
TEST_F(PanelModelDeletionTest, AModelGoneBeforeTheDeletionEndsIsNotReached)
{
    model().open();
    model().deleteItem(*bravo);
    ASSERT_TRUE(deletionStarted());
    // The model is destroyed while its deletion is still blocked on the worker.
    destroyModel();
    gate.release();
    worker.waitForDone();
    // Delivers anything the finished deletion posted; the test requires that none of it reaches
    // the destroyed model.
    deliver();
    // The deletion still commits without the model.
    EXPECT_FALSE(repository.item(bravo->id()).has_value());
}

} // namespace
} // namespace quorin
