/*
 * Tests the real TabStripView, placed in a panel of its own and shown on screen, with a
 * PopoverHost where the strip opens its forms. The tests cover chip order and layout, the overflow
 * of chips into the "⋯" chip and its menu, the context and colour menus, drops on chips and on
 * "+", and the popovers that open when the forms are driven through strip->state(). Editing flags
 * from the strip are collected in `reports`. Stored results are read after edits.runAll(), and
 * posted work runs on deliver().
 */
#include "PanelFeature/TabStrip/TabStripView.h"
#include "Menus/ModelMenu.h"
#include "PanelFeature/Model/PanelModelFixture.h"
#include "PanelFeature/Popovers/PopoverHost.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace quorin {
namespace {

using namespace quorin::testing;

// The real strip over the real model, in a panel of its own with the
// panel's one popover place.
class TabStripViewTest : public PanelModelTest {
protected:
    void SetUp() override
    {
        alpha = storeText(QStringLiteral("alpha"));
        work = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
        home = repository.createPinboard(QStringLiteral("Home"), QStringLiteral("#34C759"));
        model().reloadPinboards();
        model().reload();
        // The strip is 436 wide at x 16, so each of its children must end at local x 435 or less,
        // since right() is x + width - 1.
        panel.resize(1280, 360);
        popovers = std::make_unique<PopoverHost>(panel);
        strip = new TabStripView(
            model(), [this](bool editing) { reports.push_back(editing); }, *popovers, &panel);
        strip->setGeometry(16, 0, 436, 48);
        panel.show();
        // The panel is shown and exposed before any test clicks, focuses or opens popovers.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // Popovers are closed quietly so none outlives the test.
    void TearDown() override { popovers->closeQuietly(); }

    // Returns the strip's widget for the pinboard's tab and records a failure when there is none.
    TabStripView::Chip &chip(const Pinboard &pinboard)
    {
        TabStripView::Chip *found = strip->chip(PanelTab::pinboard(pinboard.id()));
        EXPECT_TRUE(found);
        return *found;
    }
    TabStripView::Chip &historyChip() { return *strip->chip(PanelTab::history()); }
    // A pinboard's chip as the model gives it, also when it is left out.
    TabChip chipValue(const Pinboard &pinboard)
    {
        for (const TabChip &value : model().chips()) {
            if (value.tab == PanelTab::pinboard(pinboard.id()))
                return value;
        }
        ADD_FAILURE() << "no chip for " << pinboard.name.toStdString();
        return model().chips().front();
    }
    PopoverWindow *popover() const { return popovers->current(); }

    static void click(QWidget &widget, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&widget, button, {}, widget.rect().center());
    }

    // A drag of item-identifier data entering `target`, moving and
    // dropping; whether the drop was accepted.
    static bool drop(QWidget &target, const QByteArray &identifier, bool *entered = nullptr)
    {
        QMimeData data;
        data.setData(QString(PasteboardTypeID::clipboardItemID), identifier);
        data.setText(QStringLiteral("alpha"));
        const QPointF at = QRectF(target.rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        if (entered)
            *entered = enter.isAccepted();
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &dropped);
        return dropped.isAccepted();
    }

    QWidget panel;
    std::unique_ptr<PopoverHost> popovers;
    TabStripView *strip = nullptr;
    std::vector<bool> reports;
    std::optional<ClipboardItem> alpha;
    std::optional<Pinboard> work;
    std::optional<Pinboard> home;
};

TEST_F(TabStripViewTest, TheHistoryFirstThenThePinboardsThenPlus)
{
    QStringList titles;
    int right = -1;
    for (const TabStripView::Chip *shown : strip->chips()) {
        titles << shown->value().title;
        // Each chip starts to the right of the previous chip's right edge, so the chips run left
        // to right without overlap.
        EXPECT_GT(shown->x(), right);
        right = shown->geometry().right();
    }
    EXPECT_EQ(titles, (QStringList{"Clipboard History", "Work", "Home"}));

    // At the width it asks for, nothing is cut.
    strip->resize(strip->sizeHint());
    for (const TabStripView::Chip *shown : strip->chips())
        EXPECT_EQ(shown->shownTitle(), shown->value().title);
    // "+" starts 8 pixels after the last chip: right + 1 is the first free pixel.
    EXPECT_EQ(strip->addButton()->x(), right + 1 + 8);
    EXPECT_EQ(strip->addButton()->size(), QSize(26, 26));
}

TEST_F(TabStripViewTest, ManyPinboardsKeepTheSelectedChipAndLeaveTheRestToTheMoreChip)
{
    QList<Pinboard> added;
    // Twelve long names, with Work, Home and the history, give 15 tabs, too many for 436 pixels.
    for (int i = 0; i < 12; ++i)
        added << repository.createPinboard(QStringLiteral("A rather long pinboard name number %1").arg(i),
                                           QStringLiteral("#007AFF"));
    model().reloadPinboards();

    // Whatever is selected (the history, the first pinboard, one far to the
    // end): its chip shows, titles keep three characters before "…", and
    // "⋯" offers exactly the chips left out, within the slot.
    for (const PanelTab &selected :
         {PanelTab::history(), PanelTab::pinboard(work->id()), PanelTab::pinboard(added[9].id())}) {
        model().selectTab(selected);
        deliver();
        SCOPED_TRACE(strip->chip(selected)->value().title.toStdString());
        EXPECT_TRUE(strip->chip(selected)->isVisible());
        QStringList leftOut;
        for (const TabChip &chip : strip->leftOutChips())
            leftOut << chip.title;
        // Only the chips shown have widgets; with the left-out ones, every tab.
        EXPECT_EQ(strip->chips().size() + leftOut.size(), 15);
        for (const TabStripView::Chip *chip : strip->chips()) {
            EXPECT_TRUE(chip->isVisible());
            EXPECT_LE(chip->geometry().right(), 435);
            const QString title = chip->shownTitle();
            // A shown title is either whole or a prefix of at least three characters followed by
            // "…", hence size >= 4.
            EXPECT_TRUE(title == chip->value().title
                        || (title.endsWith(QChar(0x2026)) && title.size() >= 4
                            && chip->value().title.startsWith(title.chopped(1))))
                << title.toStdString();
        }
        EXPECT_FALSE(leftOut.isEmpty());
        ASSERT_TRUE(strip->moreChip()->isVisible());
        // "⋯" sits after the selected chip and before "+".
        EXPECT_GT(strip->moreChip()->x(), strip->chip(selected)->x());
        EXPECT_LT(strip->moreChip()->x(), strip->addButton()->x());
        EXPECT_LE(strip->addButton()->geometry().right(), 435);
        // The menu offers the left-out titles in the same order; the callback is a no-op because
        // nothing is chosen.
        std::unique_ptr<QMenu> menu = strip->leftOutMenu([](const TabChip &) {});
        QStringList offered;
        for (const QAction *action : menu->actions())
            offered << action->text();
        EXPECT_EQ(offered, leftOut);
    }

    // A click on "⋯" and a choice selects a left-out pinboard, which then
    // has its chip.
    click(*strip->moreChip());
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    const QString chosen = menu->actions().constLast()->text();
    // Choosing the last entry selects that pinboard, which then gets a visible chip of its own.
    menu->actions().constLast()->trigger();
    menu->close();
    deliver();
    ASSERT_EQ(model().selectedTab().pinboardID().has_value(), true);
    EXPECT_EQ(strip->chip(model().selectedTab())->value().title, chosen);
    EXPECT_TRUE(strip->chip(model().selectedTab())->isVisible());

    // A card dropped on "⋯" opens the menu to choose the pinboard that takes
    // it.
    EXPECT_TRUE(drop(*strip->moreChip(), alpha->id().description().toUtf8()));
    deliver();
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    const QString target = menu->actions().constFirst()->text();
    menu->actions().constFirst()->trigger();
    menu->close();
    deliver();
    edits.runAll();
    // Work and Home join the list because either may be the first left-out pinboard.
    added << *work << *home;
    const auto found = std::find_if(added.cbegin(), added.cend(), [&](const Pinboard &p) { return p.name == target; });
    ASSERT_NE(found, added.cend()) << target.toStdString();
    EXPECT_EQ(texts(repository.items(found->id())), QStringList{"alpha"});
}

TEST_F(TabStripViewTest, AReloadKeepsTheChipWidgetsAndAClickReselects)
{
    const TabStripView::Chip *before = &chip(*work);
    model().renamePinboard(work->id(), QStringLiteral("Jobs"));
    edits.runAll();
    // The rename reloads the chips yet keeps the same widget, only changing its title.
    EXPECT_EQ(&chip(*work), before);
    EXPECT_EQ(chip(*work).value().title, "Jobs");

    model().setSearchText(QStringLiteral("alp"));
    // A click on the history chip selects it and clears the search text.
    click(historyChip());
    EXPECT_EQ(model().selectedTab(), PanelTab::history());
    EXPECT_EQ(model().searchText(), "");
    click(chip(*home));
    EXPECT_EQ(model().selectedTab(), PanelTab::pinboard(home->id()));
}

TEST_F(TabStripViewTest, OnlyPinboardChipsHaveTheMenu)
{
    QContextMenuEvent onHistory(QContextMenuEvent::Mouse, historyChip().rect().center(),
                                historyChip().mapToGlobal(historyChip().rect().center()));
    QApplication::sendEvent(&historyChip(), &onHistory);
    // The history chip opens no menu, and menuFor gives none for it.
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_FALSE(strip->menuFor(historyChip().value()));

    QContextMenuEvent onWork(QContextMenuEvent::Mouse, chip(*work).rect().center(),
                             chip(*work).mapToGlobal(chip(*work).rect().center()));
    QApplication::sendEvent(&chip(*work), &onWork);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Rename", "Change Color", "Delete"}));
    // "Change Color" is a submenu of eight colours.
    ASSERT_TRUE(menu->actions()[1]->menu());
    EXPECT_EQ(menu->actions()[1]->menu()->actions().size(), 8);
    menu->close();
}

TEST_F(TabStripViewTest, ChangeColorMarksTheStoredColourAndStoresTheChoice)
{
    // Collects the names of colours shown with a checkmark in a chip's colour submenu.
    const auto marked = [&](const TabChip &value) {
        std::unique_ptr<QMenu> menu = strip->menuFor(value);
        QStringList names;
        for (const QAction *action : menu->actions()[1]->menu()->actions()) {
            if (ModelMenu::showsCheckmark(action))
                names << action->text();
        }
        return names;
    };
    const Pinboard lower = repository.createPinboard(QStringLiteral("Lower"), QStringLiteral("#ff9500"));
    const Pinboard plain = repository.createPinboard(QStringLiteral("Plain"), QStringLiteral(""));
    model().reloadPinboards();
    // The stored "#ff9500" in lower case still marks "Orange".
    EXPECT_EQ(marked(chipValue(lower)), QStringList{"Orange"});
    TabChip uncoloured = chipValue(plain);
    // With its colour removed entirely, the chip marks no colour.
    uncoloured.colorHex.reset();
    EXPECT_TRUE(marked(uncoloured).isEmpty());

    std::unique_ptr<QMenu> menu = strip->menuFor(chip(*work).value());
    // Index 5 of the submenu is "Blue"; triggering it stores "#007AFF" on Work, the first pinboard
    // stored.
    QAction *blue = menu->actions()[1]->menu()->actions()[5];
    EXPECT_EQ(blue->text(), "Blue");
    blue->trigger();
    edits.runAll();
    EXPECT_EQ(repository.pinboards().front().colorHex, "#007AFF");
}

TEST_F(TabStripViewTest, DropsFileOnPinboardChipsAndOpenTheFormOnPlus)
{
    const QByteArray identifier = alpha->id().description().toUtf8();
    EXPECT_TRUE(drop(chip(*home), identifier));
    deliver();
    edits.runAll();
    EXPECT_EQ(texts(repository.items(home->id())), QStringList{"alpha"});
    EXPECT_EQ(model().selectedTab(), PanelTab::pinboard(home->id()));

    bool entered = true;
    // The history chip refuses the drag already at enter.
    EXPECT_FALSE(drop(historyChip(), identifier, &entered));
    EXPECT_FALSE(entered);

    // A drop on "+" opens the create popover holding alpha, with a note saying the item will be
    // added, and reports editing once.
    EXPECT_TRUE(drop(*strip->addButton(), identifier));
    deliver();
    ASSERT_TRUE(popover());
    EXPECT_EQ(strip->state().createContainingItem(), alpha->id());
    QStringList labels;
    for (const QLabel *label : popover()->findChildren<QLabel *>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("The dragged item will be added to this pinboard.")));
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(TabStripViewTest, AFormClosedAndOpenedAgainAtOnceOpensAfresh)
{
    strip->state().beginCreate(std::nullopt);
    PopoverWindow *first = popover();
    ASSERT_TRUE(first);
    strip->state().dismissCreate();
    // Reopening at once gives a new, visible popover rather than the one being closed; committing
    // hides it.
    strip->state().beginCreate(alpha->id());
    ASSERT_TRUE(popover());
    EXPECT_NE(popover(), first);
    EXPECT_TRUE(popover()->isVisible());
    strip->state().commitCreate();
    EXPECT_FALSE(popover() && popover()->isVisible());
}

TEST_F(TabStripViewTest, TheRenameFieldHasTheTitleAndTheFocusAndReturnSaves)
{
    // The field holds the current title and takes the focus, so typing replaces it and Return
    // commits the rename.
    strip->state().beginRename(chip(*work).value());
    ASSERT_TRUE(popover());
    auto *field = popover()->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Work");
    EXPECT_TRUE(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, "Jobs");
    QTest::keyClick(field, Qt::Key_Return);
    edits.runAll();
    EXPECT_EQ(chip(*work).value().title, "Jobs");
    EXPECT_EQ(strip->state().renameTarget(), std::nullopt);
    // The rename reports true on opening and false on closing.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(TabStripViewTest, TheConfirmationStartsOnCancelAndReturnThereDeletesNothing)
{
    // The confirmation focuses Cancel, so Return there deletes nothing, clears the target and
    // reports no editing.
    strip->state().beginDelete(chip(*work).value());
    ASSERT_TRUE(popover());
    QPushButton *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(), "Cancel");
    QStringList buttons;
    for (const QPushButton *button : popover()->findChildren<QPushButton *>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Delete \u201CWork\u201D")));
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(repository.pinboards().size(), 2);
    EXPECT_EQ(strip->state().deleteTarget(), std::nullopt);
    EXPECT_TRUE(reports.empty());
}

} // namespace
} // namespace quorin
