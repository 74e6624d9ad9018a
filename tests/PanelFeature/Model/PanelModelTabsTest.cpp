#include "PanelFeature/Model/PanelModel.h"
#include "PanelModelFixture.h"
#include "support/LogCapture.h"

#include "Core/Logging.h"

namespace quorin {
namespace {

using namespace quorin::testing;

class PanelModelTabsTest : public PanelModelTest {
protected:
    // Three texts (the newest, "charlie", first); "Work" holds alpha and
    // bravo, "Home" nothing.
    void storeBoards()
    {
        alpha = storeText(QStringLiteral("alpha"));
        bravo = storeText(QStringLiteral("bravo"));
        charlie = storeText(QStringLiteral("charlie"));
        work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
        home = repository.createPinboard(QStringLiteral("Home"), QStringLiteral("#34C759"));
        repository.addToPinboard(alpha->id(), work->id());
        repository.addToPinboard(bravo->id(), work->id());
    }

    // Records each call of the operations the tab and edit operations use,
    // and makes `failing` throw.
    void recordEdits(const QString &failing)
    {
        const ClipboardRepository live = repository;
        const auto check = [this, failing](const QString &name) {
            calls << name;
            if (name == failing)
                throw PersistenceError::database(QStringLiteral("disk I/O error"));
        };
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
        if (panel.selectedTab().isHistory())
            return QStringLiteral("history");
        for (const Pinboard &pinboard : panel.pinboards())
            if (pinboard.id() == *panel.selectedTab().pinboardID())
                return pinboard.name;
        return QStringLiteral("?");
    }

    std::optional<ClipboardItem> alpha, bravo, charlie;
    std::optional<Pinboard> work, home;
};

TEST_F(PanelModelTabsTest, EachEditWritesThenReloadsWhatItShould)
{
    using Run = std::function<void(PanelModel &)>;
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
        takeCalls();

        row.run(*panel);
        EXPECT_EQ(takeCalls(), row.calls);
        EXPECT_EQ(tabName(*panel), QString::fromLatin1(row.tab));
        EXPECT_EQ(panel->currentDraggedItemID().has_value(), row.dragKept);
    }
}

// A failed edit stays off the screen but not out of the log: the
// repository's own error as an error, anything else as a fault.
TEST_F(PanelModelTabsTest, AFailedEditIsLoggedAndTheListStillReloads)
{
    storeBoards();
    repository.renamePinboard = [](const ID<Pinboard> &, const QString &) {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    repository.deleteItem = [](const ID<ClipboardItem> &) { throw std::logic_error("not a repository failure"); };
    PanelModel &panel = model();
    panel.open();
    LogCapture log(lcPanel());
    panel.renamePinboard(work->id(), QStringLiteral("Job"));
    panel.deleteItem(*alpha);
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("Renaming a pinboard failed: Persistence.PersistenceError.database("
                                          "description: \"disk I/O error\")"),
                           QStringLiteral("Deleting an item failed unexpectedly: not a repository failure")}));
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
    EXPECT_EQ(visibleTexts(), QStringList{"charlie"});
    EXPECT_EQ(panel.chips().last().title, "New");

    panel.dropItemToPinboard(alpha->id(), home->id());
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});

    // A name of spaces only clears the name; another is trimmed.
    panel.renameItem(*alpha, QStringLiteral("  Greeting\n"));
    EXPECT_EQ(panel.visibleItems()[0].name, "Greeting");
    panel.renameItem(*alpha, QStringLiteral(" \t "));
    EXPECT_EQ(panel.visibleItems()[0].name, std::nullopt);

    // An empty text changes nothing and keeps the reading.
    interpretations[QStringLiteral("alpha")] =
        Interpretation{"test", 1, "Reading", InterpretationKind::plain(), {{"Value", "value"}}, std::nullopt};
    panel.loadInterpretation(*alpha);
    general.runAll();
    EXPECT_FALSE(panel.updateItemText(*alpha, QString()));
    EXPECT_EQ(visibleTexts(), QStringList{"alpha"});
    EXPECT_TRUE(panel.interpretation(alpha->id()).has_value());
    EXPECT_TRUE(panel.updateItemText(*alpha, QStringLiteral("alpha, edited")));
    EXPECT_EQ(visibleTexts(), QStringList{"alpha, edited"});
    EXPECT_EQ(panel.interpretation(alpha->id()), std::nullopt);
    EXPECT_EQ(panel.focusedIndex(), 0);

    // Taking a card off a pinboard needs a pinboard tab.
    panel.selectTab(PanelTab::history());
    panel.removeFromPinboard(*alpha);
    EXPECT_EQ(repository.items(home->id()).size(), 1);
}

TEST_F(PanelModelTabsTest, TabsWrapBothWaysAndSelectingClearsTheSearch)
{
    storeBoards();
    PanelModel &panel = model();
    panel.open();
    panel.previousTab();
    EXPECT_EQ(tabName(panel), "Home");
    panel.nextTab();
    EXPECT_EQ(tabName(panel), "history");
    panel.nextTab();
    EXPECT_EQ(tabName(panel), "Work");
    EXPECT_EQ(visibleTexts(), (QStringList{"alpha", "bravo"}));

    panel.setSourceAppFilter(true, false); // no source: keeps both
    panel.setSearchText(QStringLiteral("charlie"));
    panel.selectTab(PanelTab::pinboard(home->id()));
    EXPECT_EQ(panel.searchText(), QString());
    EXPECT_TRUE(panel.sourceFilter().has_value()) << "the filter stays";
    EXPECT_TRUE(panel.visibleItems().isEmpty());
    EXPECT_EQ(panel.emptyStateMessage(), "No items in this pinboard — right-click a card to add it");
    clock->advance(1s);
    EXPECT_EQ(search.pending(), 0u);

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
    for (int i = 0; i < 3; ++i)
        repository.addToPinboard(storeText(QStringLiteral("more %1").arg(i)).id(), work->id());
    PanelModel &panel = model();
    panel.open();
    panel.selectTab(PanelTab::pinboard(work->id()));
    panel.moveFocus(4);
    ASSERT_EQ(panel.focusedIndex(), 4);
    repository.deleteItem(charlie->id());
    repository.deleteItem(bravo->id());

    panel.deletePinboard(work->id());
    EXPECT_EQ(panel.selectedTab(), PanelTab::history());
    EXPECT_EQ(visibleTexts().size(), 4);
    EXPECT_EQ(panel.focusedIndex(), 3);
    EXPECT_EQ(panel.tabs(), (QList<PanelTab>{PanelTab::history(), PanelTab::pinboard(home->id())}));
}

} // namespace
} // namespace quorin
