/*
 * Checks when PanelModel reads its lists from the repository and what it keeps between loads. The
 * fixture's fake clock drives two waits. A search runs as one job on the search executor 150 ms
 * after the last keystroke. Repository commits seen while observing are gathered for 80 ms before
 * one reload. recordLoads and takeCalls log each repository read, so the tests assert exactly
 * which reads happen. A result overtaken by a newer load, a teardown or a tab switch is dropped, a
 * failed read shows an empty strip with a state message, and focus follows the kept card or keeps
 * its index.
 */
#include "Core/Logging.h"
#include "PanelFeature/Model/PanelModel.h"
#include "PanelModelFixture.h"
#include "support/LogCapture.h"

#include <thread>

namespace quorin {
namespace {

using namespace quorin::testing;

// Fixture that adds five stored texts for the loading tests.
class PanelModelLoadingTest : public PanelModelTest {
protected:
    // Five texts; the newest ("echo") first in the history.
    void storeFive()
    {
        for (const char *text : {"alpha one", "bravo two", "charlie three", "delta four", "echo five"})
            storeText(QString::fromLatin1(text));
    }
};

TEST_F(PanelModelLoadingTest, ConstructionReadsTheImageOptionsOnceAndLoadsNothing)
{
    // Set before the model exists, because the constructor is where they are read.
    savedOptions = {ImageOutputFormat::jpeg, ImageSizePreset::small, 0.5};
    recordLoads();
    PanelModel &panel = model();
    EXPECT_EQ(optionLoads, 1);
    EXPECT_EQ(panel.imageConversionOptions(), savedOptions);
    // Construction makes no repository reads: the list stays empty and only the history tab exists
    // until open().
    EXPECT_TRUE(takeCalls().isEmpty());
    EXPECT_TRUE(panel.visibleItems().isEmpty());
    EXPECT_EQ(panel.tabs(), QList<PanelTab>{PanelTab::history()});
    EXPECT_EQ(panel.selectedTab(), PanelTab::history());
    EXPECT_EQ(panel.openCount(), 0);
}

TEST_F(PanelModelLoadingTest, OpenLoadsAfreshAndKeepsTheTab)
{
    storeFive();
    const Pinboard work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
    // The two newest items go on Work, so that tab later shows "echo five" and "delta four" in
    // that order.
    for (const ClipboardItem &item : repository.recentItems(2))
        repository.addToPinboard(item.id(), work.id());
    PanelModel &panel = model();
    panel.open();
    EXPECT_EQ(visibleTexts().size(), 5);
    EXPECT_EQ(panel.focusedIndex(), 0);
    EXPECT_EQ(panel.openCount(), 1);
    // open() also reads the pinboards and adds a tab for each after the history tab.
    EXPECT_EQ(panel.tabs(), (QList<PanelTab>{PanelTab::history(), PanelTab::pinboard(work.id())}));
    // Each chip holds its tab, title, colour (none for the history) and whether it is the selected
    // one.
    EXPECT_EQ(panel.chips(), (QList<TabChip>{{PanelTab::history(), "Clipboard History", std::nullopt, true},
                                             {PanelTab::pinboard(work.id()), "Work", "#FF3B30", false}}));

    panel.selectTab(PanelTab::pinboard(work.id()));
    panel.moveFocus(1);
    panel.setSearchText(QStringLiteral("charlie"));
    // Changed between the opens; the heic check below shows that each open reads the options
    // again.
    savedOptions.format = ImageOutputFormat::heic;

    // Reopening keeps the selected tab but clears the search and its pending wait, and resets
    // focus to the first card.
    panel.open();
    EXPECT_EQ(panel.selectedTab(), PanelTab::pinboard(work.id()));
    EXPECT_EQ(panel.searchText(), QString());
    EXPECT_EQ(visibleTexts(), (QStringList{"echo five", "delta four"}));
    EXPECT_EQ(panel.focusedIndex(), 0);
    EXPECT_EQ(panel.openCount(), 2);
    EXPECT_EQ(panel.imageConversionOptions().format, ImageOutputFormat::heic);
    clock->advance(1s); // the search typed before reopening was dropped
    EXPECT_EQ(search.pending(), 0u);
}

TEST_F(PanelModelLoadingTest, KeystrokesRestartTheSearchWaitAndOneSearchFollowsTheLast)
{
    storeFive();
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    // Focus starts at index 3, so the clamp after the search can be seen.
    panel.moveFocus(3);
    takeCalls();

    // Each key restarts the wait: with 100 ms between keys, the 150 ms wait never ends.
    for (const char *typed : {"c", "ch", "cha"}) {
        panel.setSearchText(QString::fromLatin1(typed));
        clock->advance(100ms);
    }
    clock->advance(49ms); // 149 ms after the last key
    EXPECT_EQ(search.pending(), 0u);
    clock->advance(1ms);
    ASSERT_EQ(search.pending(), 1u);
    search.runAll();
    // The log records one search, for the last text only, with a limit of 200.
    EXPECT_EQ(takeCalls(), QStringList{"searchStructured(\"cha\"*, 200)"});
    EXPECT_EQ(visibleTexts(), QStringList{"charlie three"});
    // Index 3 in a one-card result clamps to 0.
    EXPECT_EQ(panel.focusedIndex(), 0) << "focus keeps its index, clamped to the new list";
    clock->advance(1s);
    EXPECT_EQ(search.pending(), 0u);
}

TEST_F(PanelModelLoadingTest, OpenTeardownOrATabSwitchDuringTheWaitLeaveNothingToReload)
{
    storeFive();
    // Each interruption comes 100 ms into the 150 ms wait; none of them may let the search fire
    // later.
    const std::vector<std::pair<const char *, std::function<void(PanelModel &)>>> interruptions{
        {"open", [](PanelModel &panel) { panel.open(); }},
        {"teardown", [](PanelModel &panel) { panel.teardown(); }},
        {"tab switch", [](PanelModel &panel) { panel.selectTab(PanelTab::history()); }},
    };
    recordLoads();
    for (const auto &[name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        model().open();
        model().setSearchText(QStringLiteral("delta"));
        clock->advance(100ms);
        interrupt(model());
        // Clears the reads made by the interruption itself, so only reads after it are checked.
        takeCalls();
        clock->advance(1s);
        EXPECT_EQ(search.pending(), 0u);
        EXPECT_TRUE(takeCalls().isEmpty());
    }
}

TEST_F(PanelModelLoadingTest, ABurstOfCommitsGivesOneReloadThatKeepsTheFocusedCard)
{
    storeFive();
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    // Commits cause reloads only while the model observes the repository.
    panel.startObserving();
    panel.moveFocus(1);
    const ClipboardItem focused = *panel.focusedItem();
    takeCalls();

    for (int i = 0; i < 10; ++i) {
        storeText(QStringLiteral("commit %1").arg(i));
        deliver(); // the commit's hop to the model's thread
        clock->advance(10ms);
    }
    clock->advance(69ms); // 79 ms after the last commit
    EXPECT_TRUE(takeCalls().isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(takeCalls(), QStringList{"recentItems(200)"}) << "items only: the tabs are not refetched";
    // Ten items arrive above the five, so the card that was at index 1 is now at 11.
    EXPECT_EQ(panel.focusedIndex(), 11);
    EXPECT_EQ(panel.focusedItem(), focused);
}

TEST_F(PanelModelLoadingTest, CommitsWhileNotObservingReloadNothing)
{
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    panel.startObserving();
    storeText(QStringLiteral("committed just before the panel hid"));
    panel.stopObserving(); // its hop is still on its way
    // The hop that arrives after stopObserving is ignored, and so is the commit made while hidden.
    deliver();
    storeText(QStringLiteral("committed while hidden"));
    deliver();
    takeCalls();
    clock->advance(1s);
    EXPECT_TRUE(takeCalls().isEmpty());
    EXPECT_TRUE(panel.visibleItems().isEmpty());
}

TEST_F(PanelModelLoadingTest, ACommitReportedOnAnotherThreadReloadsOnTheModelsThread)
{
    std::function<void()> onChange;
    // Keeps the callback so that the test can fire it from another thread; the handle's cleanup
    // does nothing.
    repository.observeChanges = [&](std::function<void()> callback) {
        onChange = std::move(callback);
        return ObservationHandle([] {});
    };
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    panel.startObserving();
    takeCalls();
    callThreads.clear();

    // The change is reported from a writer thread, so nothing is read until deliver() brings it
    // back and the 80 ms wait ends.
    std::thread writer([&] { onChange(); });
    writer.join();
    deliver();
    clock->advance(80ms);
    EXPECT_EQ(takeCalls(), QStringList{"recentItems(200)"});
    ASSERT_EQ(callThreads.size(), 1u);
    // The one read ran on the test's own thread, where the model lives.
    EXPECT_EQ(callThreads[0], QThread::currentThread());
}

TEST_F(PanelModelLoadingTest, AReloadThatFindsWhatIsShownNotifiesNothing)
{
    storeFive();
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    ChangeSpies spies(&panel);
    takeCalls();

    // Both reloads read again but find the same items, so nothing is notified.
    panel.reload();
    panel.reload(panel.focusedItem()->id());
    EXPECT_EQ(takeCalls(), (QStringList{"recentItems(200)", "recentItems(200)"}));
    EXPECT_EQ(spies.take(), QStringList());

    // Reselecting the selected tab with an empty search still loads.
    panel.selectTab(PanelTab::history());
    EXPECT_EQ(takeCalls(), QStringList{"recentItems(200)"});
    EXPECT_EQ(spies.take(), QStringList());

    // A search that finds what it found before.
    panel.setSearchText(QStringLiteral("delta"));
    clock->advance(150ms);
    search.runAll();
    // The first search changes the search text and the list; the reload that follows finds the
    // same list and stays silent.
    EXPECT_EQ(spies.take(), (QStringList{"searchText", "visibleItems"}));
    panel.reload();
    search.runAll();
    EXPECT_EQ(takeCalls().filter(QStringLiteral("searchStructured")).size(), 2);
    EXPECT_EQ(spies.take(), QStringList());

    // A tab list and pinboards that are unchanged.
    panel.reloadPinboards();
    EXPECT_EQ(takeCalls(), QStringList{"pinboards"});
    EXPECT_EQ(spies.take(), QStringList());
}

TEST_F(PanelModelLoadingTest, TheQueryChoosesTheListAndTheModeWord)
{
    storeFive();
    const Pinboard work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
    recordLoads();
    struct Case {
        const char *text;
        bool onPinboard;
        QString call;
        QString mode;
    };
    // Any non-blank text searches the whole history, even on a pinboard, and a filter-only query
    // passes no match text (-). Blank text reads recent items on the history tab and the
    // pinboard's items on a pinboard.
    const std::vector<Case> cases{
        {"delta", false, "searchStructured(\"delta\"*, 200)", "search"},
        {"delta", true, "searchStructured(\"delta\"*, 200)", "search"}, // the whole history
        {"type:text", false, "searchStructured(-, 200)", "search"},     // filters only
        {"type:text", true, "searchStructured(-, 200)", "search"},
        {"   ", false, "recentItems(200)", "history"},
        {"", true, "items", "pinboard"},
        {"  ", true, "items", "pinboard"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(std::string(row.text) + (row.onPinboard ? " on a pinboard" : " on the history"));
        // reloadPinboards makes the Work tab known before it is selected.
        PanelModel &panel = model();
        panel.reloadPinboards();
        panel.selectTab(row.onPinboard ? PanelTab::pinboard(work.id()) : PanelTab::history());
        takeCalls();
        // Captures the performance category; each reload writes one line with its mode, item count
        // and elapsed milliseconds.
        LogCapture log(lcPerf());
        panel.setSearchText(QString::fromLatin1(row.text));
        clock->advance(150ms);
        search.runAll();
        EXPECT_EQ(takeCalls(), QStringList{row.call});
        ASSERT_EQ(log.messages().size(), 1);
        EXPECT_TRUE(log.messages()[0].startsWith(
            QStringLiteral("reload mode=%1 items=%2 ms=").arg(row.mode).arg(panel.visibleItems().size())))
            << log.messages()[0].toStdString();
    }

    // The panel's own line, at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorin.Quorin.panel.debug=true"));
    {
        // Only with debug enabled for the panel category does the panel write its own one-line
        // summary.
        LogCapture log(lcPanel());
        model().reload();
        EXPECT_EQ(log.messages(), QStringList{QStringLiteral("reload: items=%1").arg(model().visibleItems().size())});
    }
    // Empty rules restore the default filtering for later tests.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(PanelModelLoadingTest, FailedLoadsShowAnEmptyStripAndTheEmptyStateText)
{
    const Pinboard work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
    // Every repository read below throws this database error.
    const auto fail = [] { throw PersistenceError::database(QStringLiteral("disk I/O error")); };
    repository.recentItems = [fail](qint64) -> QList<ClipboardItem> {
        fail();
        return {};
    };
    repository.items = [fail](const ID<Pinboard> &) -> QList<ClipboardItem> {
        fail();
        return {};
    };
    repository.searchStructured = [fail](const StructuredSearch &, const std::optional<QString> &,
                                         qint64) -> QList<ClipboardItem> {
        fail();
        return {};
    };
    PanelModel &panel = model();
    panel.open();
    // open() absorbs the failure: the strip is empty and no card has focus.
    EXPECT_TRUE(panel.visibleItems().isEmpty());
    EXPECT_EQ(panel.focusedIndex(), std::nullopt);
    // The message depends on the state: the history, a pinboard, or a search.
    EXPECT_EQ(panel.emptyStateMessage(), "Copy something to get started");

    panel.selectTab(PanelTab::pinboard(work.id()));
    EXPECT_EQ(panel.emptyStateMessage(), "No items in this pinboard — right-click a card to add it");

    panel.setSearchText(QStringLiteral("anything"));
    clock->advance(150ms);
    search.runAll();
    EXPECT_TRUE(panel.visibleItems().isEmpty());
    EXPECT_EQ(panel.emptyStateMessage(), "No matches");
    panel.setSearchText(QStringLiteral(" ")); // spaces count as a search text
    EXPECT_EQ(panel.emptyStateMessage(), "No matches");

    // Pinboards that cannot be read leave the history tab alone.
    repository.pinboards = [fail]() -> QList<Pinboard> {
        fail();
        return {};
    };
    // A new model is needed, because pinboards are read on open; failing there leaves only the
    // history tab.
    auto other = makeModel();
    other->open();
    EXPECT_EQ(other->tabs(), QList<PanelTab>{PanelTab::history()});
    EXPECT_TRUE(other->pinboards().isEmpty());
}

TEST_F(PanelModelLoadingTest, FocusLandsOnTheKeptCardOrKeepsItsIndex)
{
    storeFive();
    // Eight items in all, the three "term" texts newest; moving by 5 from the first card focuses
    // index 5.
    for (int i = 0; i < 3; ++i)
        storeText(QStringLiteral("term %1").arg(i));
    PanelModel &panel = model();
    panel.open();
    panel.moveFocus(5);
    ASSERT_EQ(panel.focusedIndex(), 5);

    // The sixth card's index, clamped to a result of three cards.
    panel.setSearchText(QStringLiteral("term"));
    clock->advance(150ms);
    search.runAll();
    EXPECT_EQ(visibleTexts().size(), 3);
    // Index 5 clamps to the last place of three, index 2.
    EXPECT_EQ(panel.focusedIndex(), 2);

    // A card that is still listed keeps focus wherever it moved.
    const ID<ClipboardItem> kept = panel.visibleItems()[2].id();
    // reload(kept) reads all eight and finds the kept card, so focus goes to it wherever it now
    // stands.
    panel.setSearchText(QString());
    clock->advance(150ms);
    panel.reload(kept);
    EXPECT_EQ(visibleTexts().size(), 8);
    EXPECT_EQ(panel.focusedItem()->id(), kept);

    // An empty result: no focus; then focus on the first card.
    panel.setSearchText(QStringLiteral("nothing matches this"));
    clock->advance(150ms);
    search.runAll();
    EXPECT_EQ(panel.focusedIndex(), std::nullopt);
    panel.setSearchText(QStringLiteral("term"));
    clock->advance(150ms);
    search.runAll();
    // From no focus, the next non-empty result focuses its first card.
    EXPECT_EQ(panel.focusedIndex(), 0);
}

TEST_F(PanelModelLoadingTest, ASearchResultIsAppliedOnlyWhenNoNewerLoadHasStarted)
{
    storeFive();

    // A search that has started when a newer one overtakes it.
    recordLoads();
    // A copy of the fake repository gives the real answers while the wrapper runs a hook from
    // inside a search.
    const ClipboardRepository live = repository;
    std::function<void()> whileSearching;
    repository.searchStructured = [&](const StructuredSearch &query, const std::optional<QString> &match,
                                      qint64 limit) {
        // std::exchange clears the hook before calling it, so it runs only inside the first
        // search.
        if (whileSearching)
            std::exchange(whileSearching, {})();
        return live.searchStructured(query, match, limit);
    };
    PanelModel &panel = model();
    panel.open();
    panel.setSearchText(QStringLiteral("alpha"));
    clock->advance(150ms);
    // While the "alpha" search is inside the repository, typing "bravo" starts a newer load.
    whileSearching = [&] {
        panel.setSearchText(QStringLiteral("bravo"));
        clock->advance(150ms);
    };
    // The "alpha" search finishes, but a newer load has started, so its result is dropped.
    search.runNext();
    EXPECT_EQ(visibleTexts().size(), 5) << "the older result is dropped";
    search.runNext();
    EXPECT_EQ(visibleTexts(), QStringList{"bravo two"});

    // One that has not started yet never reaches the repository.
    panel.setSearchText(QStringLiteral("alpha"));
    clock->advance(150ms);
    panel.setSearchText(QStringLiteral("charlie"));
    clock->advance(150ms);
    takeCalls();
    search.runAll();
    EXPECT_EQ(takeCalls(), QStringList{"searchStructured(\"charlie\"*, 200)"});
    EXPECT_EQ(visibleTexts(), QStringList{"charlie three"});

    // A synchronous load started meanwhile wins as well.
    panel.setSearchText(QStringLiteral("charlie"));
    clock->advance(150ms);
    // Selecting a tab loads at once, which makes the queued "charlie" search stale; the five cards
    // it read stay.
    panel.selectTab(PanelTab::history());
    search.runAll();
    EXPECT_EQ(visibleTexts().size(), 5);

    // So does the end of the showing.
    panel.setSearchText(QStringLiteral("delta"));
    clock->advance(150ms);
    // Teardown ends the showing, so the queued search neither applies its result nor notifies
    // anything.
    panel.teardown();
    ChangeSpies spies(&panel);
    search.runAll();
    EXPECT_EQ(spies.take(), QStringList());
    EXPECT_EQ(visibleTexts().size(), 5);
}

TEST_F(PanelModelLoadingTest, ALargePinboardAlreadyShownIsReadAgainOnTheWorkerAndKeepsItsCardsMeanwhile)
{
    // The size from which the model counts a pinboard as large.
    const qsizetype large = PanelModel::largePinboardSize;
    const Pinboard big = repository.createPinboard(QStringLiteral("Big"), QStringLiteral("#FF3B30"));
    for (qsizetype i = 0; i < large; ++i)
        repository.addToPinboard(storeText(QStringLiteral("item %1").arg(i)).id(), big.id());
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    takeCalls();

    // Newly chosen: read at once.
    panel.selectTab(PanelTab::pinboard(big.id()));
    EXPECT_EQ(takeCalls(), QStringList{"items"});
    ASSERT_EQ(panel.visibleItems().size(), large);

    // Shown: a reopen keeps the cards until the worker's read arrives.
    const ClipboardItem added = storeText(QStringLiteral("added"));
    repository.addToPinboard(added.id(), big.id());
    repository.removeFromPinboard(panel.visibleItems().front().id(), big.id());
    // Reopening reads only the pinboards at once; the items are read by a job on the search
    // executor, and deliver() brings its answer back.
    panel.open();
    EXPECT_EQ(takeCalls(), QStringList{"pinboards"});
    EXPECT_EQ(panel.visibleItems().size(), large);
    EXPECT_EQ(panel.focusedIndex(), 0) << "the cards shown can be used at once";
    panel.moveFocus(2);
    const ClipboardItem chosen = *panel.focusedItem();
    search.runAll();
    deliver();
    EXPECT_EQ(takeCalls(), QStringList{"items"});
    ASSERT_EQ(panel.visibleItems().size(), large);
    EXPECT_EQ(panel.visibleItems().back().id(), added.id());
    EXPECT_EQ(panel.focusedItem()->id(), chosen.id()) << "the card focused meanwhile stays focused";
    // The first card was removed, so the card chosen at index 2 is now at 1.
    EXPECT_EQ(panel.focusedIndex(), 1);

    // A reload overtaken by a newer load: only the newer one applies.
    panel.moveFocus(int(large));
    ASSERT_EQ(panel.focusedItem()->id(), added.id());
    // The first reload is queued, and then the item goes and a second reload takes its place
    // before any job runs.
    panel.reload();
    repository.removeFromPinboard(added.id(), big.id());
    panel.reload(panel.focusedItem()->id());
    search.runAll();
    deliver();
    EXPECT_EQ(takeCalls(), QStringList{"items"}) << "the overtaken read never started";
    EXPECT_EQ(panel.visibleItems().size(), large - 1);
    // One card fewer, and the focused card is gone, so focus clamps to the last index, large - 2.
    EXPECT_EQ(panel.focusedIndex(), large - 2) << "the focused card went: the last place is focused";

    // Another tab, and back: read at once again.
    panel.selectTab(PanelTab::history());
    panel.selectTab(PanelTab::pinboard(big.id()));
    EXPECT_EQ(takeCalls(), (QStringList{"recentItems(200)", "items"}));
    EXPECT_EQ(panel.visibleItems().size(), large - 1);
}

TEST_F(PanelModelLoadingTest, AMissingSelectedPinboardFallsBackToTheHistoryWithoutLoadingItems)
{
    storeFive();
    const Pinboard work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
    recordLoads();
    PanelModel &panel = model();
    panel.open();
    panel.selectTab(PanelTab::pinboard(work.id()));
    // The selected pinboard is deleted behind the model's back.
    repository.deletePinboard(work.id());
    takeCalls();
    // reloadPinboards finds the selection gone and falls back to the history without reading any
    // items.
    panel.reloadPinboards();
    EXPECT_EQ(panel.selectedTab(), PanelTab::history());
    EXPECT_EQ(panel.tabs(), QList<PanelTab>{PanelTab::history()});
    EXPECT_EQ(takeCalls(), QStringList{"pinboards"});
    EXPECT_EQ(panel.emptyStateMessage(), "Copy something to get started");
}

} // namespace
} // namespace quorin
