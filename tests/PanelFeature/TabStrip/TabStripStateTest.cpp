/*
 * Tests TabStripState over the real panel model and in-memory repository: each test drives the
 * state's begin, set, commit and dismiss calls, then checks what the repository stored and what
 * the model selects. Stored results are read only after edits.runAll(), and work a drop posts to
 * the event loop only after deliver(). The callback passed to the constructor appends each editing
 * flag to `reports`, and takeReports drains that list so every check sees only the flags since the
 * last one.
 */
#include "PanelFeature/TabStrip/TabStripState.h"
#include "PanelFeature/Model/PanelModelFixture.h"

#include <QMimeData>

namespace quorin {
namespace {

using namespace quorin::testing;

// The strip's state over the real model and the in-memory history: two
// texts, "Work" (red, holding alpha) and "Home" (no usable colour).
class TabStripStateTest : public PanelModelTest {
protected:
    // Fills the repository before building the state: two texts, two pinboards, and alpha filed in
    // Work.
    void SetUp() override
    {
        alpha = storeText(QStringLiteral("alpha"));
        bravo = storeText(QStringLiteral("bravo"));
        work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
        home = repository.createPinboard(QStringLiteral("Home"), QStringLiteral("#ff9500"));
        repository.addToPinboard(alpha->id(), work->id());
        // Both reloads come before the state is built, so model().chips() already holds both
        // pinboards when chip() looks them up.
        model().reloadPinboards();
        model().reload();
        // Each flag the state reports is recorded in order; the tests compare whole sequences such
        // as {true, false}.
        state = std::make_unique<TabStripState>(model(), [this](bool editing) { reports.push_back(editing); });
    }

    // Looks the pinboard's chip up in the model's current chips. On a miss it records a failure
    // and returns a history placeholder, so the test goes on instead of dereferencing the end
    // iterator.
    TabChip chip(const Pinboard &pinboard)
    {
        const QList<TabChip> chips = model().chips();
        const auto found = std::find_if(chips.cbegin(), chips.cend(), [&](const TabChip &candidate) {
            return candidate.tab == PanelTab::pinboard(pinboard.id());
        });
        EXPECT_NE(found, chips.cend());
        return found == chips.cend() ? TabChip{PanelTab::history(), {}, {}, false} : *found;
    }
    // Searches the stored pinboards by name and returns the first match, or nullopt; the tests use
    // it to prove a pinboard was created or deleted.
    std::optional<Pinboard> stored(const QString &name) const
    {
        for (const Pinboard &pinboard : repository.pinboards()) {
            if (pinboard.name == name)
                return pinboard;
        }
        return std::nullopt;
    }
    // std::exchange hands back the collected flags and leaves the list empty.
    std::vector<bool> takeReports() { return std::exchange(reports, {}); }

    std::optional<ClipboardItem> alpha;
    std::optional<ClipboardItem> bravo;
    std::optional<Pinboard> work;
    std::optional<Pinboard> home;
    std::unique_ptr<TabStripState> state;
    std::vector<bool> reports;
};

TEST_F(TabStripStateTest, EachFormReportsItsOpeningAndClosingAndTheConfirmationNothing)
{
    state->beginCreate(std::nullopt);
    state->dismissCreate();
    EXPECT_EQ(takeReports(), (std::vector<bool>{true, false}));

    state->beginRename(chip(*work));
    state->commitRename();
    EXPECT_EQ(takeReports(), (std::vector<bool>{true, false}));

    state->beginCreate(std::nullopt);
    state->commitCreate();
    EXPECT_EQ(takeReports(), (std::vector<bool>{true, false}));

    state->beginRename(chip(*work));
    state->dismissRename();
    EXPECT_EQ(takeReports(), (std::vector<bool>{true, false}));

    // The delete confirmation reports nothing, whether it is cancelled or confirmed, so the list
    // stays empty after both rounds.
    state->beginDelete(chip(*home));
    state->cancelDelete();
    state->beginDelete(chip(*home));
    state->confirmDelete();
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(TabStripStateTest, CreatingWithTheDroppedItemFilesItAndShowsTheNewPinboard)
{
    // The drag is started on the model so the test can check at the end that committing the form
    // clears it.
    model().beginDraggingItem(bravo->id());
    state->beginCreate(bravo->id());
    EXPECT_EQ(state->createContainingItem(), bravo->id());
    state->setCreateName(QStringLiteral("Later"));
    state->commitCreate();
    edits.runAll();

    const std::optional<Pinboard> later = stored(QStringLiteral("Later"));
    ASSERT_TRUE(later);
    EXPECT_EQ(texts(repository.items(later->id())), QStringList{"bravo"});
    // A pinboard created with an item becomes the selected tab.
    EXPECT_EQ(model().selectedTab(), PanelTab::pinboard(later->id()));
    EXPECT_EQ(model().currentDraggedItemID(), std::nullopt);

    // Without an item: stored, and the tab stays.
    state->beginCreate(std::nullopt);
    state->setCreateName(QStringLiteral("Empty"));
    state->commitCreate();
    edits.runAll();
    ASSERT_TRUE(stored(QStringLiteral("Empty")));
    // Without an item the selection stays on "Later" rather than moving to "Empty".
    EXPECT_EQ(model().selectedTab(), PanelTab::pinboard(later->id()));
}

TEST_F(TabStripStateTest, ABlankNameBecomesPinboardAndTheFormStartsAfreshEveryTime)
{
    // Typed name and expected stored name: empty or whitespace-only gives "Pinboard", other names
    // are trimmed, e.g. "  Work \n" to "Work". The repository grows by one even though a "Work"
    // already exists.
    const std::vector<std::pair<QString, QString>> names{{"", "Pinboard"}, {"   ", "Pinboard"}, {"  Work \n", "Work"}};
    for (const auto &[typed, name] : names) {
        const qsizetype before = repository.pinboards().size();
        state->beginCreate(std::nullopt);
        state->setCreateName(typed);
        state->setCreateColor(QStringLiteral("#30B0C7"));
        state->commitCreate();
        edits.runAll();
        const QList<Pinboard> pinboards = repository.pinboards();
        // The typed text is streamed into the message so a failure names its row.
        ASSERT_EQ(pinboards.size(), before + 1) << typed.toStdString();
        // The new pinboard is checked as the last one in the repository's list.
        EXPECT_EQ(pinboards.last().name, name);
        EXPECT_EQ(pinboards.last().colorHex, "#30B0C7");
        EXPECT_FALSE(state->showingCreate());
        // After a commit the form is back at its defaults: empty name, "#FF3B30" and no item.
        EXPECT_EQ(state->createName(), "");
        EXPECT_EQ(state->createColor(), "#FF3B30");
        EXPECT_EQ(state->createContainingItem(), std::nullopt);
    }

    // A dismissal with Blue chosen, a name typed and an item held.
    const qsizetype before = repository.pinboards().size();
    state->beginCreate(alpha->id());
    state->setCreateName(QStringLiteral("Dropped"));
    state->setCreateColor(QStringLiteral("#007AFF"));
    // Dismissing stores nothing but resets the same defaults, and opening again without an item
    // still starts from them.
    state->dismissCreate();
    EXPECT_EQ(repository.pinboards().size(), before);
    EXPECT_EQ(state->createName(), "");
    EXPECT_EQ(state->createColor(), "#FF3B30");
    EXPECT_EQ(state->createContainingItem(), std::nullopt);
    state->beginCreate(std::nullopt);
    EXPECT_EQ(state->createName(), "");
    EXPECT_EQ(state->createColor(), "#FF3B30");
}

TEST_F(TabStripStateTest, RenameStoresTheTrimmedNameAndABlankOneNothing)
{
    state->beginRename(chip(*work));
    // Rename starts from the chip's current title and targets the pinboard by ID and name.
    EXPECT_EQ(state->renameText(), "Work");
    EXPECT_EQ(state->renameTarget(), (TabStripState::PinboardRef{work->id(), "Work"}));
    // Stored trimmed, so "  Jobs " becomes "Jobs".
    state->setRenameText(QStringLiteral("  Jobs "));
    state->commitRename();
    edits.runAll();
    EXPECT_EQ(chip(*work).title, "Jobs");

    int renames = 0;
    // The repository's rename is wrapped to count calls while still passing them on.
    const auto live = repository.renamePinboard;
    repository.renamePinboard = [&](const ID<Pinboard> &pinboard, const QString &name) {
        ++renames;
        live(pinboard, name);
    };
    // The model and state are rebuilt after the wrap, and the pinboards reloaded, before the blank
    // rename is tried; reports from the rebuild are discarded.
    destroyModel();
    state = std::make_unique<TabStripState>(model(), [this](bool editing) { reports.push_back(editing); });
    model().reloadPinboards();
    takeReports();
    state->beginRename(chip(*work));
    state->setRenameText(QStringLiteral("   "));
    state->commitRename();
    // A blank name never reaches the repository, yet the form still closes and reports false.
    EXPECT_EQ(renames, 0);
    EXPECT_EQ(chip(*work).title, "Jobs");
    EXPECT_EQ(state->renameTarget(), std::nullopt);
    EXPECT_EQ(takeReports(), (std::vector<bool>{true, false}));
}

TEST_F(TabStripStateTest, ARenameWhoseChipGoesIsDismissed)
{
    state->beginRename(chip(*home));
    takeReports();
    // A chip update that still holds Home leaves the rename open.
    state->chipsChanged(model().chips());
    EXPECT_TRUE(state->renameTarget());
    repository.deletePinboard(home->id());
    model().reloadPinboards();
    // Once Home is gone from the chips, the update dismisses the rename and reports a single
    // false.
    state->chipsChanged(model().chips());
    EXPECT_EQ(state->renameTarget(), std::nullopt);
    EXPECT_EQ(takeReports(), std::vector<bool>{false});
}

TEST_F(TabStripStateTest, DeletingAsksFirstAndKeepsTheItems)
{
    // The button text wraps the name in curly quotes.
    EXPECT_EQ(TabStripState::deleteButtonText(QStringLiteral("Work")), QStringLiteral("Delete \u201CWork\u201D"));

    // Cancel, Escape and a click outside all come here: nothing is deleted.
    state->beginDelete(chip(*work));
    EXPECT_EQ(state->deleteTarget(), (TabStripState::PinboardRef{work->id(), "Work"}));
    state->cancelDelete();
    EXPECT_EQ(state->deleteTarget(), std::nullopt);
    EXPECT_EQ(repository.pinboards().size(), 2);

    // Work is selected first, so the test shows that deleting the selected pinboard moves the
    // selection back to the history.
    model().selectTab(PanelTab::pinboard(work->id()));
    state->beginDelete(chip(*work));
    state->confirmDelete();
    EXPECT_EQ(state->deleteTarget(), std::nullopt);
    edits.runAll();
    EXPECT_FALSE(stored(QStringLiteral("Work")));
    EXPECT_EQ(model().selectedTab(), PanelTab::history());
    // Items filed in a deleted pinboard stay in the history; bravo, stored after alpha, comes
    // first.
    EXPECT_EQ(visibleTexts(), (QStringList{"bravo", "alpha"}));
}

TEST_F(TabStripStateTest, ChangeColorMarksTheChipsColourAndStoresTheChoice)
{
    // "Home" is stored in lower case.
    EXPECT_TRUE(TabStripState::showsCheckmark(chip(*home), QStringLiteral("#FF9500")));
    // The history chip has no colour, so no swatch is marked for it.
    EXPECT_FALSE(TabStripState::showsCheckmark(chip(*home), QStringLiteral("#FF3B30")));
    const TabChip history = model().chips().front();
    EXPECT_FALSE(TabStripState::showsCheckmark(history, QStringLiteral("#FF3B30")));

    // The new colour reaches both the stored pinboard and the chip after the edits run.
    state->recolor(chip(*work), QStringLiteral("#007AFF"));
    edits.runAll();
    EXPECT_EQ(stored(QStringLiteral("Work"))->colorHex, "#007AFF");
    EXPECT_EQ(chip(*work).colorHex, "#007AFF");
}

TEST_F(TabStripStateTest, HoverFollowsTheLatestChipAndPlusItsOwnFlag)
{
    state->setChipTargeted(work->id(), true);
    state->setChipTargeted(home->id(), true);
    // An exit from a chip that is no longer the target does not clear the hover on Home.
    state->setChipTargeted(work->id(), false); // a late exit from Work
    EXPECT_EQ(state->targetedPinboard(), home->id());
    EXPECT_TRUE(state->isTargeted(chip(*home)));
    EXPECT_FALSE(state->isTargeted(chip(*work)));
    // Only the exit from the chip currently targeted clears it.
    state->setChipTargeted(home->id(), false);
    EXPECT_EQ(state->targetedPinboard(), std::nullopt);

    // The "+" button's flag is separate from the chip hover.
    state->setAddButtonTargeted(true);
    EXPECT_TRUE(state->addButtonTargeted());
    state->setAddButtonTargeted(false);
    EXPECT_FALSE(state->addButtonTargeted());
}

TEST_F(TabStripStateTest, ChipsLookTheirStateAndTheDragHoverWins)
{
    struct Case {
        bool targeted;
        bool selected;
        TabStripState::ChipLook look;
    };
    // Rows of targeted, selected and expected look. A targeted chip looks the same whether or not
    // it is selected, so the drag hover wins over the selection.
    for (const Case &row : std::vector<Case>{{true, false, {0.24, 0.45, 1.5}},
                                             {true, true, {0.24, 0.45, 1.5}},
                                             {false, true, {0.16, 0.22, 1}},
                                             {false, false, {0.06, 0, 1}}}) {
        EXPECT_EQ(TabStripState::chipLook(row.targeted, row.selected), row.look) << row.targeted << " " << row.selected;
    }
    // The history chip never shows the hover.
    const TabChip history = model().chips().front();
    // Targeting a pinboard never makes the history chip count as targeted.
    state->setChipTargeted(work->id(), true);
    EXPECT_FALSE(state->isTargeted(history));
}

TEST_F(TabStripStateTest, DropsReadTheItemIdentifierOrTheDraggedCard)
{
    // The rows build the item data from this identifier, changed in case, padding or form.
    const QString uuid = bravo->id().rawIdentifier();
    const auto itemData = [](const QByteArray &bytes) {
        auto data = std::make_shared<QMimeData>();
        data->setData(QString(PasteboardTypeID::clipboardItemID), bytes);
        data->setText(QStringLiteral("bravo"));
        return data;
    };
    const auto textOnly = [] {
        auto data = std::make_shared<QMimeData>();
        data->setText(QStringLiteral("bravo"));
        return data;
    };
    struct Case {
        const char *name;
        std::shared_ptr<QMimeData> data;
        std::optional<ID<ClipboardItem>> dragged;
        TabStripState::DropReading reading;
    };
    const std::optional<ID<ClipboardItem>> none;
    // Identifier data is accepted whatever its case and surrounding white space, and it wins over
    // a dragged card (upper case: bravo, not alpha). Invalid UTF-8, non-identifiers, braces or
    // missing hyphens still accept the drop but give no item, even with a card dragged. Text alone
    // yields the dragged card, and is refused when there is none.
    const std::vector<Case> cases{
        {"upper case", itemData(uuid.toUpper().toUtf8()), alpha->id(), {true, bravo->id()}},
        {"lower case", itemData(uuid.toUtf8()), none, {true, bravo->id()}},
        {"white space around", itemData(" \t" + uuid.toUtf8() + "\r\n"), none, {true, bravo->id()}},
        {"invalid UTF-8", itemData("\xff\xfe" + uuid.toUtf8()), alpha->id(), {true, none}},
        {"not an identifier", itemData("hello"), alpha->id(), {true, none}},
        {"braces", itemData("{" + uuid.toUtf8() + "}"), alpha->id(), {true, none}},
        {"no hyphens", itemData(QString(uuid).remove(QLatin1Char('-')).toUtf8()), alpha->id(), {true, none}},
        {"text with a card dragged", textOnly(), alpha->id(), {true, alpha->id()}},
        {"text alone", textOnly(), none, {false, none}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TabStripState::readDrop(*row.data, row.dragged), row.reading);
    }
}

TEST_F(TabStripStateTest, ADropActsFromTheEventLoopAndNotOnceTheStripIsGone)
{
    QMimeData data;
    data.setData(QString(PasteboardTypeID::clipboardItemID), bravo->id().description().toUtf8());

    // On a chip: filed there, with its tab selected, after the handler.
    state->setChipTargeted(home->id(), true);
    // The drop is accepted at once and the hover cleared, but nothing is filed until deliver()
    // runs the posted work.
    EXPECT_TRUE(state->dropOnChip(data, home->id()));
    EXPECT_EQ(state->targetedPinboard(), std::nullopt);
    EXPECT_TRUE(repository.items(home->id()).isEmpty());
    deliver();
    edits.runAll();
    EXPECT_EQ(texts(repository.items(home->id())), QStringList{"bravo"});
    EXPECT_EQ(model().selectedTab(), PanelTab::pinboard(home->id()));

    // On "+": the form opens holding the item.
    state->setAddButtonTargeted(true);
    // The create form opens only once the event loop runs, holding the dropped item.
    EXPECT_TRUE(state->dropOnAddButton(data));
    EXPECT_FALSE(state->addButtonTargeted());
    EXPECT_FALSE(state->showingCreate());
    deliver();
    EXPECT_TRUE(state->showingCreate());
    EXPECT_EQ(state->createContainingItem(), bravo->id());
    state->dismissCreate();

    // Refused without an item; nothing runs once the state is gone.
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    // Text without an item is refused outright.
    EXPECT_FALSE(state->dropOnChip(text, work->id()));
    EXPECT_TRUE(state->dropOnChip(data, work->id()));
    // The state is destroyed after an accepted drop and before delivery; Work keeps only alpha, so
    // the posted work does nothing.
    state.reset();
    deliver();
    edits.runAll();
    EXPECT_EQ(texts(repository.items(work->id())), QStringList{"alpha"});
}

} // namespace
} // namespace quorin
