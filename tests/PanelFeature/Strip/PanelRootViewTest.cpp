/*
 * Drives a shown PanelRootView through its model and checks cards, drags, popover forms, header
 * layout and scrolling. Each test stores items, calls openPanel, then acts through the model or
 * synthetic Qt input. It then runs the fixture's manual executors (search, general, edits,
 * network) and calls deliver(), which moves queued results back before the assertions. The fixture
 * builds the view on first use and wires every callback to record into events and editorFlags. The
 * drag seam replaces a real drag, so drag tests finish synchronously.
 */
#include "PanelFeature/Strip/PanelRootView.h"
#include "Domain/Interpretation/NativeInterpretation.h"
#include "Menus/MenuEntry.h"
#include "PanelFeature/Cards/ClipCardView.h"
#include "PanelFeature/Cards/InterpretationSection.h"
#include "PanelFeature/Popovers/ImageConversionForm.h"
#include "PanelFeature/Popovers/NewPinboardForm.h"
#include "PanelFeature/Popovers/PopoverHost.h"
#include "PanelFeature/Popovers/SegmentedTrack.h"
#include "PanelFeature/Popovers/SnippetNamingForm.h"
#include "PanelFeature/Popovers/SwatchRow.h"
#include "PanelFeature/Strip/CardStripView.h"
#include "PanelFeature/Strip/ClipCardWrapper.h"
#include "PanelFeature/Strip/PanelHeader.h"
#include "PanelFeature/Strip/SearchField.h"
#include "PanelFeature/TabStrip/TabStripView.h"

#include "PanelFeature/Cards/CardFixture.h"
#include "PanelFeature/Model/PanelModelFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

namespace quorin {
namespace {

using namespace quorin::testing;

// Serves both as the canned answer the fake interpreter gives for a text and as the value that a
// card's interpretation input is compared against.
Interpretation colourReading()
{
    return Interpretation{u"color"_qs, 1, u"Color"_qs, InterpretationKind::color(255, 136, 0, 255), {}, std::nullopt};
}

// Adds the lazily built root view on top of the model fixture, together with recorders and
// optional hooks that single tests fill in to act at a callback's moment.
class PanelStripTest : public PanelModelTest {
protected:
    PanelRootView &root()
    {
        // Built once and kept until TearDown. The lambdas read linkPicture and the hooks at call
        // time, so a test can change them after the view exists.
        if (!m_root) {
            m_root = std::make_unique<PanelRootView>(PanelRootView::Inputs{
                .model = &model(),
                .cardLayout = PanelCardLayout::standard,
                .appIcon = [](const std::optional<QString> &, double, double) { return std::optional<QImage>(); },
                .favicon = [](const QString &) { return std::optional<QByteArray>(); },
                .linkImage = [this](const QUrl &, const std::optional<QUrl> &) { return linkPicture; },
                .thumbnail = [](const ID<ClipboardItem> &) { return std::optional<QByteArray>(); },
                .dragProvider =
                    [this](const ClipboardItem &item) {
                        // The provider is logged before it returns data, so the events list shows
                        // provider, started, then drag in that order.
                        events.append(u"provider "_qs + item.textContent.value_or(QString()));
                        auto data = std::make_unique<QMimeData>();
                        data->setText(item.textContent.value_or(QString()));
                        return data;
                    },
                .onDragStarted =
                    [this](const ID<ClipboardItem> &item) {
                        events.append(u"started"_qs);
                        // The model is told about the drag before the test hook runs. That lets a
                        // hook delete the dragged item while the drag is starting.
                        model().beginDraggingItem(item);
                        if (onDragStarted)
                            onDragStarted();
                    },
                .onQuickLook = [this](const ClipboardItem &item) { events.append(u"preview "_qs + text(item)); },
                .onShowInterpretationDetails =
                    [this](const ClipboardItem &item) { events.append(u"details "_qs + text(item)); },
                .onEditSnippet = [this](const ClipboardItem &item) { events.append(u"edit "_qs + text(item)); },
                .onInlineEditorChanged =
                    [this](bool open) {
                        // Each open or close of an inline editor is appended, so tests can compare
                        // whole sequences such as {true, false, true, false}.
                        editorFlags.append(open);
                        if (onEditorFlag)
                            onEditorFlag(open);
                    },
                .clock = clock,
                .quickPasteModifier = [] { return QuickPasteModifier::command; },
                .network = network.executor(),
                .decoding = general.executor(),
            });
            // Fixes the header width that the centring checks divide: (1200 − 360) / 2 for the
            // search field.
            m_root->resize(1200, 320);
            // Stands in for a real drag, which would block. The seam logs the text, requires a
            // non-null picture and keeps the hot spot for comparison.
            m_root->setDragSeam([this](std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint hotSpot) {
                events.append(u"drag "_qs + data->text());
                EXPECT_FALSE(picture.isNull());
                dragHotSpot = hotSpot;
            });
            // Showing creates the window handle that the window-level input tests target, and lets
            // focus and paint happen.
            m_root->show();
        }
        return *m_root;
    }

    static QString text(const ClipboardItem &item) { return item.textContent.value_or(QString()); }

    // Runs a menu entry of the item's card as a click would, then lets the
    // queued popover open.
    void choose(const ClipboardItem &item, const QStringList &path)
    {
        // Resolves the entry by its path of titles, so a submenu item is given as {parent, item}.
        // The assertion prints the path when no entry matches.
        const QList<MenuEntry> menu = root().cardMenu(item);
        const MenuEntry *entry = findMenuEntry(menu, path);
        ASSERT_TRUE(entry) << path.join(u" > "_qs).toStdString();
        entry->action();
        // The popover opens through a queued step, so it exists only after deliver().
        deliver();
    }

    PopoverWindow *popover() { return root().popovers().current(); }

    template<typename Form>
    Form *form()
    {
        // Gives null both when no popover is open and when the open one holds a different form.
        return popover() ? qobject_cast<Form *>(popover()->content()) : nullptr;
    }

    ClipCardView *cardOf(const ClipboardItem &item)
    {
        // Searches only the live cards, so an item whose card was scrolled away or deleted yields
        // null.
        for (ClipCardView *card : root().cards()) {
            if (card->inputs().item.id() == item.id())
                return card;
        }
        return nullptr;
    }

    // Order matters: the model opens, its queued work is delivered, and the search executor runs
    // and delivers its results. Only then is the view built, and processEvents lets it lay out.
    void openPanel()
    {
        model().open();
        deliver();
        search.runAll();
        deliver();
        root();
        QCoreApplication::processEvents();
    }

    // A press at `at` of the card's wrapper, moves by `path`, a release.
    void pressMoveRelease(ClipCardView *card, QPoint at, const QList<QPoint> &path)
    {
        // Input goes to the wrapper, the card's parent, which decides between click and drag. Each
        // move is built by hand so that it carries the left button as held.
        QWidget *wrapper = card->parentWidget();
        QTest::mousePress(wrapper, Qt::LeftButton, {}, at);
        QPoint position = at;
        for (const QPoint &step : path) {
            position += step;
            QMouseEvent move(QEvent::MouseMove, QPointF(position), wrapper->mapToGlobal(QPointF(position)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(wrapper, &move);
        }
        // A drag start can delete the wrapper, as in the removal test, so the release is sent only
        // if it still exists.
        if (QPointer<QWidget>(wrapper))
            QTest::mouseRelease(wrapper, Qt::LeftButton, {}, position);
    }

    // Owns the view. It is reset before the model is destroyed, because the view holds a pointer
    // to the model.
    std::unique_ptr<PanelRootView> m_root;
    // Returned by the linkImage callback for every link, so a test sets the picture bytes a link
    // card should receive.
    std::optional<QByteArray> linkPicture;
    QStringList events;
    // Where the drag seam stores the hot spot of the last drag.
    QPoint dragHotSpot;
    // Optional hook run at the end of onDragStarted.
    std::function<void()> onDragStarted;
    QList<bool> editorFlags;
    // Optional hook run inside onInlineEditorChanged, so a test can inspect state at the moment
    // the flag changes.
    std::function<void(bool)> onEditorFlag;

    void TearDown() override
    {
        // Destroying the view first means no card outlives the model it reads from.
        m_root.reset();
        destroyModel();
    }
};

TEST_F(PanelStripTest, AReloadThatReordersKeepsEachCardAndItsPicture)
{
    const ClipboardItem link = storeText(u"http://localhost/page"_qs);
    const ClipboardItem text = storeText(u"alpha"_qs);
    linkPicture = "picture bytes";
    openPanel();
    ClipCardView *const linkCard = cardOf(link);
    ClipCardView *const textCard = cardOf(text);
    ASSERT_TRUE(linkCard && textCard);
    // Items are listed newest first, so the later stored text comes before the link.
    EXPECT_EQ(root().cards(), (QList<ClipCardView *>{textCard, linkCard}));
    // Painting the link card starts the picture fetch on the network executor, and runAll
    // completes it.
    painted(*linkCard);
    network.runAll();
    EXPECT_EQ(linkCard->linkImageData(), QByteArray("picture bytes"));

    // The link is copied again: it moves to the front.
    repository.touch(link.id(), at(3600));
    model().reload();
    deliver();
    search.runAll();
    deliver();
    EXPECT_EQ(root().cards(), (QList<ClipCardView *>{linkCard, textCard})) << "the same widgets, reordered";
    EXPECT_EQ(linkCard->linkImageData(), QByteArray("picture bytes"));
    EXPECT_EQ(linkCard->inputs().index, 0);
    EXPECT_TRUE(linkCard->inputs().isFocused);
    // No pending network work proves that the reused card kept its picture instead of fetching
    // again.
    EXPECT_EQ(network.pending(), 0u) << "nothing fetched again";
}

TEST_F(PanelStripTest, AClickPicksTheItemUnlessItHasAnInterpretation)
{
    interpretations[u"the colour"_qs] = colourReading();
    const ClipboardItem colour = storeText(u"the colour"_qs);
    const ClipboardItem plain = storeText(u"alpha"_qs);
    openPanel();
    // The interpretation is loaded explicitly so that the colour card has one before it is
    // clicked.
    model().loadInterpretation(colour);
    general.runAll();
    deliver();
    ASSERT_TRUE(model().interpretation(colour.id()));

    // A press and release with no move on a card with an interpretation must not request a paste.
    pressMoveRelease(cardOf(colour), QPoint(100, 150), {});
    deliver();
    EXPECT_TRUE(pasteRequests.empty());

    // A small move stays a click.
    pressMoveRelease(cardOf(plain), QPoint(100, 150), {QPoint(1, 1)});
    deliver();
    EXPECT_EQ(pasteRequests.size(), 1u);
    EXPECT_TRUE(events.isEmpty()) << "no drag";
}

TEST_F(PanelStripTest, TheInterpretationTaskRunsFromTheFirstPaintAndAgainForANewKey)
{
    interpretations[u"orange, please"_qs] = colourReading();
    const ClipboardItem colour = storeText(u"orange, please"_qs);
    openPanel();
    ClipCardView *const card = cardOf(colour);
    ASSERT_TRUE(card);
    auto *const wrapper = qobject_cast<ClipCardWrapper *>(card->parentWidget());
    ASSERT_TRUE(wrapper);

    painted(*card); // if showing the strip has not painted it yet
    QCoreApplication::processEvents();
    // The task key joins the item id, its content hash and the panel's open count with '|', so
    // changing any one of them starts a new task.
    EXPECT_EQ(wrapper->interpretationTaskKey(),
              colour.id().description() + u'|' + colour.contentHash + u'|' + QString::number(model().openCount()));
    // Exactly one task is queued, so the processEvents above did not start a second one.
    ASSERT_EQ(general.pending(), 1u) << "the first paint starts the task, once";
    EXPECT_TRUE(card->inputs().isInterpretationLoading);
    general.runAll();
    deliver();
    EXPECT_EQ(card->inputs().interpretation, colourReading());
    EXPECT_FALSE(card->inputs().isInterpretationLoading);
    painted(*card);
    QCoreApplication::processEvents();
    EXPECT_EQ(general.pending(), 0u) << "a paint with the same key starts nothing";

    // A new text (new content hash): the new text is read.
    model().updateItemText(colour, u"teal, please"_qs);
    edits.runAll();
    search.runAll();
    deliver();
    ASSERT_EQ(cardOf(colour), card);
    EXPECT_NE(card->inputs().item.contentHash, colour.contentHash);
    EXPECT_TRUE(card->inputs().isInterpretationLoading);
    general.runAll();
    // Both texts reaching the interpreter shows that the second task read the edited text, not the
    // old one.
    EXPECT_EQ(interpretedTexts, (QStringList{u"orange, please"_qs, u"teal, please"_qs}));
    EXPECT_FALSE(card->inputs().isInterpretationLoading) << "an answer of none also ends the loading";

    // The panel opened again: the task runs again, the model knows the text.
    const QString before = wrapper->interpretationTaskKey();
    // Reopening raises the open count, so the key changes. The model already holds the answer for
    // this text, so nothing is queued.
    model().open();
    deliver();
    search.runAll();
    deliver();
    EXPECT_NE(wrapper->interpretationTaskKey(), before);
    EXPECT_EQ(general.pending(), 0u);
    EXPECT_FALSE(card->inputs().isInterpretationLoading);
}

TEST_F(PanelStripTest, ACardThatGoesAwayCancelsItsTaskAndLeavesNoRequest)
{
    interpretations[u"orange, please"_qs] = colourReading();
    const ClipboardItem colour = storeText(u"orange, please"_qs);
    storeText(u"alpha"_qs);
    openPanel();
    QPointer<ClipCardView> card = cardOf(colour);
    // The first paint starts the interpretation task, so the model reports it loading before the
    // card is filtered out.
    painted(*card);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model().isLoadingInterpretation(colour.id()));

    // Searching for the other item filters the colour card out of the strip.
    model().setSearchText(u"alpha"_qs);
    clock->advance(1s);
    search.runAll();
    deliver();
    // The card is removed with a deferred delete, so posted DeferredDelete events must be flushed
    // before the QPointer clears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(card);
    // Running the cancelled task still produces an answer, which the model must discard.
    general.runAll();
    EXPECT_FALSE(model().isLoadingInterpretation(colour.id()));
    EXPECT_EQ(model().interpretation(colour.id()), std::nullopt) << "the answer of a gone card is dropped";
}

TEST_F(PanelStripTest, APressOnAConversionButtonIsNeitherACardClickNorADrag)
{
    interpretations[u"orange, please"_qs] = colourReading();
    const ClipboardItem colour = storeText(u"orange, please"_qs);
    openPanel();
    model().loadInterpretation(colour);
    general.runAll();
    deliver();
    ClipCardView *const card = cardOf(colour);
    ASSERT_TRUE(card && card->interpretationSection());
    const QList<SectionButton *> buttons = card->interpretationSection()->buttons();
    ASSERT_FALSE(buttons.isEmpty());
    // The last button of the section is expected to be the copy-original control, and the
    // assertion checks this.
    SectionButton *const copyOriginal = buttons.back();
    ASSERT_EQ(copyOriginal->control().action, SectionControl::Action::copyOriginal);
    // Events are sent to the window so Qt routes them to the widget under the point, as real input
    // would be.
    QWindow *window = root().windowHandle();
    const QPoint start = copyOriginal->mapTo(&root(), copyOriginal->rect().center());

    // Pressed and dragged away: nothing.
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(window, start + QPoint(0, -20 * step));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, -100));
    deliver();
    EXPECT_TRUE(events.isEmpty()) << "no drag";
    EXPECT_TRUE(pasteRequests.empty());

    // Clicked: the button's action alone.
    QTest::mouseClick(window, Qt::LeftButton, {}, start);
    deliver();
    ASSERT_EQ(pasteRequests.size(), 1u);
    EXPECT_EQ(pasteRequests.back().mode, PasteMode::copyOnly);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(PanelStripTest, ADragCallsTheProviderThenStartsThenHandsItOver)
{
    storeText(u"alpha"_qs);
    openPanel();
    ClipCardView *const card = root().cards().front();
    const int distance = QApplication::startDragDistance();
    // Two moves of the drag distance each take the total to twice the threshold, so the drag
    // starts during the moves.
    pressMoveRelease(card, QPoint(40, 60), {QPoint(distance, 0), QPoint(distance, 0)});
    EXPECT_EQ(events, (QStringList{u"provider alpha"_qs, u"started"_qs, u"drag alpha"_qs}));
    // The hot spot equals the press point in the wrapper's coordinates.
    EXPECT_EQ(dragHotSpot, QPoint(40, 60));
    EXPECT_TRUE(pasteRequests.empty()) << "a drag picks nothing";
}

TEST_F(PanelStripTest, ADragThroughTheWindowReachesTheWrapper)
{
    storeText(u"alpha"_qs);
    openPanel();
    ClipCardView *const card = root().cards().front();
    QWindow *window = root().windowHandle();
    ASSERT_TRUE(window);
    // Maps a point inside the card to root coordinates, because the window expects positions
    // relative to the root.
    const QPoint start = card->mapTo(&root(), QPoint(40, 100));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(window, start + QPoint(0, -20 * step));
    EXPECT_EQ(events, (QStringList{u"provider alpha"_qs, u"started"_qs, u"drag alpha"_qs}));
}

TEST_F(PanelStripTest, ADragWhoseStartRemovesTheCardEndsCleanly)
{
    const ClipboardItem dragged = storeText(u"alpha"_qs);
    storeText(u"beta"_qs);
    openPanel();
    QPointer<ClipCardView> card = cardOf(dragged);
    // Deletes the dragged item and reloads while the drag is starting, so the card disappears in
    // the middle of the drag.
    onDragStarted = [&] {
        repository.deleteItem(dragged.id());
        model().reload();
        deliver();
        search.runAll();
        deliver();
    };
    const int distance = QApplication::startDragDistance();
    pressMoveRelease(card, QPoint(40, 60), {QPoint(0, 2 * distance)});
    EXPECT_EQ(events, (QStringList{u"provider alpha"_qs, u"started"_qs, u"drag alpha"_qs}));
    // The strip drops the card at once. The widget itself lives until the deferred delete below.
    EXPECT_EQ(root().cards().size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card) << "gone once the event loop came back";
}

TEST_F(PanelStripTest, ARightClickOpensTheCardsMenuAndDeleteRemovesTheItem)
{
    const ClipboardItem doomed = storeText(u"doomed"_qs);
    storeText(u"kept"_qs);
    openPanel();
    ClipCardView *const card = cardOf(doomed);
    ASSERT_TRUE(card);
    // Sent straight to the wrapper, which opens the card's menu as a popup.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(40, 40), card->mapToGlobal(QPoint(40, 40)));
    QCoreApplication::sendEvent(card->parentWidget(), &click);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            titles << action->iconText();
    // Keeps the lines of describeMenu that start with neither a space nor '-', then strips a
    // trailing " >" or " (destructive)", so the popup's top-level titles can be compared.
    EXPECT_EQ(titles, describeMenu(root().cardMenu(doomed))
                          .filter(QRegularExpression(u"^[^ -]"_qs))
                          .replaceInStrings(QRegularExpression(u" (>|\\(destructive\\))$"_qs), QString()));
    QAction *remove = menu->actions().back();
    ASSERT_EQ(remove->iconText(), u"Delete"_qs);
    // The menu is closed before its action is triggered, so the removal does not happen under an
    // open popup.
    menu->close();
    remove->trigger();
    deliver();
    // The row leaves the visible list as soon as Delete runs, before the edits executor removes it
    // from the repository.
    EXPECT_EQ(texts(model().visibleItems()), QStringList{u"kept"_qs}) << "the card goes before the row";
    edits.runAll();
    search.runAll();
    deliver();
    EXPECT_FALSE(repository.item(doomed.id()).has_value());
    EXPECT_EQ(texts(model().visibleItems()), QStringList{u"kept"_qs});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root().cards().size(), 1);
}

TEST_F(PanelStripTest, TheNamingFormRenamesOnReturnAndEscapeRenamesNothing)
{
    const ClipboardItem item = storeText(u"charlie"_qs);
    repository.renameItem(item.id(), u"Old"_qs);
    openPanel();
    // The item is read back from the model so that it carries the stored name "Old".
    const ClipboardItem named = model().visibleItems().front();
    choose(named, {QString::fromUtf8("Rename Snippet…")});
    auto *naming = form<SnippetNamingForm>();
    ASSERT_TRUE(naming);
    EXPECT_EQ(popover()->windowTitle(), u"Quorin Popover"_qs);
    EXPECT_EQ(naming->field()->text(), u"Old"_qs);
    // The popover gives its text field the focus as soon as it opens.
    EXPECT_EQ(QApplication::focusWidget(), naming->field());
    EXPECT_EQ(editorFlags, QList<bool>{true});

    // Typed with spaces around: the model trims them.
    naming->field()->selectAll();
    QTest::keyClicks(naming->field(), u"  My note "_qs);
    QTest::keyClick(naming->field(), Qt::Key_Return);
    edits.runAll();
    // The two leading spaces and the trailing space are gone from the stored name.
    EXPECT_EQ(storedItem(item.id()).name, u"My note"_qs);
    EXPECT_EQ(editorFlags, (QList<bool>{true, false}));
    EXPECT_FALSE(popover());
    EXPECT_EQ(root().formState().namingTarget, std::nullopt);
    EXPECT_EQ(root().formState().namingText, QString());

    // Escape: nothing renamed, the target gone when the flag goes down.
    choose(model().visibleItems().front(), {QString::fromUtf8("Rename Snippet…")});
    ASSERT_TRUE(form<SnippetNamingForm>());
    QTest::keyClicks(form<SnippetNamingForm>()->field(), u"ignored"_qs);
    // Runs while the flag goes down, so it proves the naming target is cleared before the flag is
    // reported.
    onEditorFlag = [this](bool open) {
        EXPECT_FALSE(open);
        EXPECT_EQ(root().formState().namingTarget, std::nullopt);
    };
    QTest::keyClick(form<SnippetNamingForm>()->field(), Qt::Key_Escape);
    deliver();
    EXPECT_EQ(storedItem(item.id()).name, u"My note"_qs);
    EXPECT_EQ(editorFlags, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(popover());
}

TEST_F(PanelStripTest, ClearRemovesTheNameWhateverTheFieldHolds)
{
    const ClipboardItem item = storeText(u"charlie"_qs);
    repository.renameItem(item.id(), u"Old"_qs);
    openPanel();
    choose(model().visibleItems().front(), {QString::fromUtf8("Rename Snippet…")});
    ASSERT_TRUE(form<SnippetNamingForm>());
    // The clear button must remove the stored name even when the field holds edited text.
    QTest::keyClicks(form<SnippetNamingForm>()->field(), u" more"_qs);
    form<SnippetNamingForm>()->clearButton()->click();
    edits.runAll();
    EXPECT_EQ(storedItem(item.id()).name, std::nullopt);
    EXPECT_EQ(editorFlags, (QList<bool>{true, false}));
}

TEST_F(PanelStripTest, CreateMakesAPinboardWithTheItemAndADismissalResetsTheForm)
{
    const ClipboardItem item = storeText(u"bravo"_qs);
    openPanel();
    choose(item, {u"Add to Pinboard"_qs, QString::fromUtf8("New Pinboard…")});
    auto *pinboard = form<NewPinboardForm>();
    ASSERT_TRUE(pinboard);
    EXPECT_EQ(QApplication::focusWidget(), pinboard->field());
    // The swatch row starts with the first colour outlined.
    EXPECT_EQ(pinboard->swatches()->outlinedIndex(), 0);

    // A dismissal forgets what was typed and chosen.
    QTest::keyClicks(pinboard->field(), u"Half"_qs);
    // Picks the fourth swatch by clicking the centre of its rectangle.
    QTest::mouseClick(pinboard->swatches(), Qt::LeftButton, {}, pinboard->swatches()->swatchRect(3).center());
    EXPECT_EQ(root().formState().newPinboardColor, u"#34C759"_qs);
    // Closing the popover is a dismissal. It resets the name and colour to the first swatch, and
    // no pinboard is created.
    popover()->close();
    deliver();
    EXPECT_EQ(root().formState().newPinboardName, QString());
    EXPECT_EQ(root().formState().newPinboardColor, u"#FF3B30"_qs);
    EXPECT_EQ(editorFlags, (QList<bool>{true, false}));
    EXPECT_TRUE(repository.pinboards().isEmpty());

    choose(item, {u"Add to Pinboard"_qs, QString::fromUtf8("New Pinboard…")});
    pinboard = form<NewPinboardForm>();
    ASSERT_TRUE(pinboard);
    EXPECT_EQ(pinboard->field()->text(), QString());
    EXPECT_EQ(pinboard->swatches()->outlinedIndex(), 0);
    QTest::keyClicks(pinboard->field(), u"  Work "_qs);
    // Return creates the board with the trimmed name and the default colour, adds the item to it
    // and switches to the board's tab.
    QTest::keyClick(pinboard->field(), Qt::Key_Return);
    edits.runAll();
    const QList<Pinboard> boards = repository.pinboards();
    ASSERT_EQ(boards.size(), 1);
    EXPECT_EQ(boards.front().name, u"Work"_qs);
    EXPECT_EQ(boards.front().colorHex, u"#FF3B30"_qs);
    EXPECT_EQ(texts(repository.items(boards.front().id())), QStringList{u"bravo"_qs});
    EXPECT_EQ(model().selectedTab(), PanelTab::pinboard(boards.front().id()));
    EXPECT_EQ(editorFlags, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(popover());
}

TEST_F(PanelStripTest, AFailedCreateClosesTheFormAndChangesNothing)
{
    // Makes pinboard creation throw a persistence error.
    repository.createPinboard = [](const QString &, const QString &) -> Pinboard {
        throw PersistenceError::database(u"disk I/O error"_qs);
    };
    const ClipboardItem item = storeText(u"bravo"_qs);
    openPanel();
    choose(item, {u"Add to Pinboard"_qs, QString::fromUtf8("New Pinboard…")});
    ASSERT_TRUE(form<NewPinboardForm>());
    // A failed create still closes the form and lowers the editor flag once, and the tab stays on
    // history.
    form<NewPinboardForm>()->createButton()->click();
    deliver();
    EXPECT_FALSE(popover());
    EXPECT_EQ(model().selectedTab(), PanelTab::history());
    EXPECT_EQ(editorFlags, (QList<bool>{true, false}));
}

TEST_F(PanelStripTest, HidingThePanelDismissesAnOpenPopover)
{
    const ClipboardItem item = storeText(u"charlie"_qs);
    openPanel();
    choose(item, {QString::fromUtf8("Name Snippet…")});
    ASSERT_TRUE(popover());
    // Hiding the root closes the popover and clears the naming target, and the editor flag goes
    // down.
    root().hide();
    deliver();
    EXPECT_FALSE(popover());
    EXPECT_EQ(root().formState().namingTarget, std::nullopt);
    EXPECT_EQ(editorFlags, (QList<bool>{true, false}));
}

TEST_F(PanelStripTest, TheSearchFieldIsCentredAndTypingReachesTheModelOncePerEdit)
{
    openPanel();
    SearchField *field = root().searchField();
    // While the chips fit left of the centre (more take the room right of it).
    for (int pinboards : {0, 1}) {
        SCOPED_TRACE(pinboards);
        while (repository.pinboards().size() < pinboards)
            repository.createPinboard(u"Board %1"_qs.arg(repository.pinboards().size()), u"#007AFF"_qs);
        model().reloadPinboards();
        // The layout is deferred, so pending LayoutRequest events are flushed before the geometry
        // is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(root().tabStrip()->chips().size() + root().tabStrip()->leftOutChips().size(), pinboards + 1);
        EXPECT_EQ(field->width(), 360);
        EXPECT_EQ(field->geometry().left(), (root().header()->width() - 360) / 2) << "centred on the header";
        EXPECT_LE(root().tabStrip()->geometry().right(), field->geometry().left() - 8);
    }

    int calls = 0;
    QObject::connect(&model(), &PanelModel::searchTextChanged, [&] { ++calls; });
    EXPECT_EQ(QApplication::focusWidget(), field->lineEdit()) << "the field has the focus once shown";
    QTest::keyClicks(field->lineEdit(), u"type:image report"_qs);
    EXPECT_EQ(model().searchText(), u"type:image report"_qs);
    // One change signal per typed character: "type:image report" has 17.
    EXPECT_EQ(calls, 17);

    // A tab switch clears the field without a call back.
    QTest::mouseClick(root().tabStrip()->chips().at(1), Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->text(), QString());
    EXPECT_EQ(calls, 18);
    EXPECT_EQ(QApplication::focusWidget(), field->lineEdit()) << "a chip takes no focus";
}

TEST_F(PanelStripTest, NinePinboardsTakeTheHeadersFreeWidthWithTheirWholeNames)
{
    openPanel();
    // Widened to 1600 so that ten chips fit with their whole names and push the field right of
    // centre, past (1600 − 360) / 2 = 620.
    root().resize(1600, 320);
    for (int i = 1; i <= 9; ++i)
        repository.createPinboard(u"Board %1"_qs.arg(i), u"#007AFF"_qs);
    model().reloadPinboards();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    TabStripView *const strip = root().tabStrip();
    SearchField *const field = root().searchField();
    // Shared check: the strip ends at least 8 pixels before the field, and the field ends at least
    // 16 pixels before the header's right edge.
    const auto fieldAfterStrip = [&] {
        EXPECT_LE(strip->geometry().right(), field->geometry().left() - 8);
        EXPECT_LE(field->geometry().right(), root().header()->width() - 16);
    };

    EXPECT_TRUE(strip->leftOutChips().isEmpty());
    EXPECT_FALSE(strip->moreChip()->isVisible());
    ASSERT_EQ(strip->chips().size(), 10);
    for (const TabStripView::Chip *chip : strip->chips()) {
        EXPECT_EQ(chip->shownTitle(), chip->value().title);
        EXPECT_EQ(chip->toolTip(), QString());
    }
    EXPECT_GT(field->geometry().left(), (1600 - 360) / 2) << "moved right of the centre";
    fieldAfterStrip();

    // A long name is cut at a sensible width, and whole in the tooltip.
    const QString longName = u"Addresses of everyone we met at the conference in Lisbon"_qs;
    model().renamePinboard(repository.pinboards().front().id(), longName);
    edits.runAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(strip->leftOutChips().isEmpty());
    const QList<TabStripView::Chip *> chips = strip->chips();
    const auto cut = std::find_if(chips.cbegin(), chips.cend(),
                                  [&](const TabStripView::Chip *chip) { return chip->value().title == longName; });
    ASSERT_NE(cut, chips.cend());
    // A cut title ends in U+2026, the horizontal ellipsis.
    EXPECT_TRUE((*cut)->shownTitle().endsWith(QChar(0x2026))) << (*cut)->shownTitle().toStdString();
    // The cut chip's width must stay within this sum of 199 pixels.
    EXPECT_LE((*cut)->width(), 12 + 9 + 6 + 160 + 12);
    EXPECT_EQ((*cut)->toolTip(), longName);
    fieldAfterStrip();

    // A notice keeps the room for its whole line after the field.
    const QString notice = u"Copies can’t be saved: the disk is full"_qs;
    model().setCaptureNotice(notice);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect shown = root().header()->noticeGeometry();
    // The notice starts at least 8 pixels after the field and ends within 16 pixels of the
    // header's edge.
    EXPECT_GE(shown.left(), field->geometry().right() + 8);
    EXPECT_LE(shown.right(), root().header()->width() - 16);
    // Neither the notice nor the chip labels may be cut once the notice takes its room.
    for (const QLabel *label : root().header()->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().endsWith(u'…')) << label->text().toStdString();
    fieldAfterStrip();
}

TEST_F(PanelStripTest, TheCaptureNoticeShowsAfterTheSearchFieldUntilItIsCleared)
{
    // Set while the panel is hidden, shown when it opens.
    const QString notice = u"Copies can’t be saved: the disk is full"_qs;
    // Set before the view exists, so the header must pick the notice up from the model when it is
    // built.
    model().setCaptureNotice(notice);
    openPanel();
    PanelHeader *const header = root().header();
    EXPECT_EQ(header->notice(), notice);
    const QRect shown = header->noticeGeometry();
    EXPECT_GE(shown.left(), root().searchField()->geometry().right() + 8);
    EXPECT_LE(shown.right(), header->width() - 16);

    // Too long for the room: cut, and whole in the tooltip.
    const QString longNotice = notice + u", and this line goes on"_qs.repeated(10);
    model().setCaptureNotice(longNotice);
    EXPECT_EQ(header->notice(), longNotice);
    EXPECT_LE(header->noticeGeometry().right(), header->width() - 16);
    bool cut = false;
    // Whichever label shows the cut text must have a parent whose tooltip holds the whole notice.
    for (const QLabel *label : header->findChildren<QLabel *>()) {
        if (label->text().endsWith(u'…')) {
            cut = true;
            EXPECT_EQ(label->parentWidget()->toolTip(), longNotice);
        }
    }
    EXPECT_TRUE(cut);

    // Clearing the notice leaves an empty notice rectangle.
    model().setCaptureNotice(std::nullopt);
    EXPECT_EQ(header->notice(), std::nullopt);
    EXPECT_TRUE(header->noticeGeometry().isEmpty());
}

TEST_F(PanelStripTest, AClickOnACardLeavesTheFocusInTheSearchField)
{
    storeText(u"alpha"_qs);
    openPanel();
    QLineEdit *const field = root().searchField()->lineEdit();
    ASSERT_EQ(QApplication::focusWidget(), field);
    ClipCardView *const card = root().cards().front();
    // Clicks the card itself, not its wrapper: the press must still reach the wrapper and paste,
    // and the focus stays in the search field.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 150));
    deliver();
    EXPECT_EQ(pasteRequests.size(), 1u) << "the click reached the wrapper";
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(PanelStripTest, ADoubleClickPastesOnceAndTheNativeReaderLeavesNumbersPlain)
{
    // Uses the native reader for both numbers. The test then expects that neither item gets an
    // interpretation, so both cards take plain clicks.
    for (const char *number : {"123", "1,000"})
        interpretations[QString::fromLatin1(number)] = nativeInterpretation(QString::fromLatin1(number));
    const ClipboardItem thousand = storeText(u"1,000"_qs);
    const ClipboardItem plain = storeText(u"123"_qs);
    openPanel();
    general.runAll();
    EXPECT_FALSE(model().interpretation(thousand.id()));
    EXPECT_FALSE(model().interpretation(plain.id()));

    // Press, release, the second press (as a double-click), release.
    QWidget *wrapper = cardOf(plain)->parentWidget();
    // A full click, then the double-click press as its own event, then the release: this is the
    // sequence a double-click delivers. Only one paste may result.
    QTest::mouseClick(wrapper, Qt::LeftButton, {}, QPoint(100, 150));
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(100, 150), wrapper->mapToGlobal(QPointF(100, 150)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wrapper, &second);
    QTest::mouseRelease(wrapper, Qt::LeftButton, {}, QPoint(100, 150));
    deliver();
    ASSERT_EQ(pasteRequests.size(), 1u) << "a double-click pastes once";
    // The thousands number pastes on a plain click, which shows it has no interpretation.
    pressMoveRelease(cardOf(thousand), QPoint(100, 150), {});
    deliver();
    ASSERT_EQ(pasteRequests.size(), 2u);
    EXPECT_EQ(pasteRequests.back().itemID, thousand.id());
}

TEST_F(PanelStripTest, CardsGetTheirInputsFromTheModelAndFollowTheFocus)
{
    Interpretation reading = colourReading();
    reading.values = {{u"Hex"_qs, u"#FF8800"_qs}, {u"RGB"_qs, u"rgb(255, 136, 0)"_qs}};
    interpretations[u"the colour"_qs] = reading;
    const ClipboardItem colour = storeText(u"the colour"_qs);
    const ClipboardItem plain = storeText(u"alpha"_qs);
    const Pinboard board = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    repository.addToPinboard(colour.id(), board.id());
    openPanel();
    general.runAll();
    // The newest item, plain, holds the initial focus at index 0.
    EXPECT_TRUE(cardOf(plain)->inputs().isFocused);
    EXPECT_FALSE(cardOf(colour)->inputs().isFocused);
    EXPECT_FALSE(cardOf(plain)->inputs().isInPinboard);
    // Moves the focus to the colour card, then into its first interpretation value. Only the
    // focused card gets a value index.
    model().moveFocus(1);
    EXPECT_TRUE(model().moveInterpretationValueFocus(1));
    EXPECT_FALSE(cardOf(plain)->inputs().isFocused);
    EXPECT_TRUE(cardOf(colour)->inputs().isFocused);
    EXPECT_EQ(cardOf(colour)->inputs().focusedInterpretationValueIndex, 0);
    EXPECT_EQ(cardOf(plain)->inputs().focusedInterpretationValueIndex, std::nullopt);
    ASSERT_TRUE(cardOf(colour)->inputs().interpretation);

    // The pinboard tab shows only the colour item, and its card is marked as being in a pinboard.
    model().selectTab(PanelTab::pinboard(board.id()));
    deliver();
    ASSERT_EQ(root().cards().size(), 1);
    EXPECT_TRUE(root().cards().front()->inputs().isInPinboard);
}

TEST_F(PanelStripTest, ACardScrolledAwayCancelsItsRunAndOnlyCardsNearTheViewExist)
{
    // 1,000 items in a pinboard, far more than the view holds: the widgets
    // never grow with the list.
    const Pinboard board = repository.createPinboard(u"Big"_qs, u"#FF3B30"_qs);
    for (int i = 0; i < 1000; ++i) {
        const ClipboardItem item = storeText(u"item %1"_qs.arg(i));
        repository.addToPinboard(item.id(), board.id());
    }
    // The pinboards are reloaded so the tab for the new board exists before it is selected.
    model().reloadPinboards();
    model().selectTab(PanelTab::pinboard(board.id()));
    openPanel();
    CardStripView &strip = *root().strip();
    ASSERT_EQ(strip.items().size(), 1000);
    const ClipboardItem firstCard = strip.items().front();
    ASSERT_TRUE(strip.wrapperOf(firstCard.id()));
    // The first card has painted and started its interpretation run.
    ASSERT_TRUE(model().isLoadingInterpretation(firstCard.id()));

    // The live-card bound: three viewports' worth of card pitches, plus two.
    const int bound = 3 * strip.width() / (strip.cardSize().width() + 16) + 2;
    int most = 0;
    const int end = StripGeometry::maximumOffset(1000, strip.cardSize().width(), strip.width());
    // Sweeps to the last offset in 500-pixel steps. Deferred deletes are flushed at each step, so
    // widgets removed by scrolling are destroyed.
    for (int offset = 0; offset <= end; offset += 500) {
        strip.setOffset(offset);
        most = std::max(most, int(strip.liveWrappers().size()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_LE(most, bound);
    EXPECT_GT(most, 0);
    // After the sweep the first card is far behind the view, so its wrapper is gone.
    EXPECT_FALSE(strip.wrapperOf(firstCard.id()));

    // The first card's run was cancelled: its answer is dropped and the
    // request forgotten.
    general.runAll();
    EXPECT_FALSE(model().interpretation(firstCard.id()));
    EXPECT_FALSE(model().isLoadingInterpretation(firstCard.id()));
}

TEST_F(PanelStripTest, TheFocusIsFollowedByAShortAnimationAndAReopenJumpsToTheStart)
{
    for (int i = 0; i < 30; ++i)
        storeText(u"item %1"_qs.arg(i));
    openPanel();
    CardStripView &strip = *root().strip();
    EXPECT_EQ(strip.scrollAnimation(), nullptr);

    model().moveFocus(10);
    QPropertyAnimation *animation = strip.scrollAnimation();
    ASSERT_TRUE(animation);
    // The glide lasts 120 ms on a cubic Bézier curve. Its control points are checked below.
    EXPECT_EQ(animation->duration(), 120);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::BezierSpline);
    const QList<QPointF> points = animation->easingCurve().toCubicSpline();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0], QPointF(0, 0));
    EXPECT_EQ(points[1], QPointF(0.58, 1));
    // Jumping to the end of the glide leaves the offset at the centred position, with the focused
    // card's centre within 1 pixel of the view's centre.
    animation->setCurrentTime(120);
    EXPECT_EQ(strip.offset(), StripGeometry::centredOffset(10, strip.cardSize().width(), strip.width(), 30));
    const QRect focused = strip.cardRect(10);
    EXPECT_LE(std::abs(focused.center().x() - strip.width() / 2), 1);

    // None, or past the end: nothing starts.
    const qreal before = strip.offset();
    // Focus past the end starts another glide, which is stopped half-way.
    model().moveFocus(100); // clamped by the model to the last card: a real move
    animation = strip.scrollAnimation();
    ASSERT_TRUE(animation);
    animation->setCurrentTime(60); // under way
    // Reopening the panel mid-glide sets the offset to 0 immediately and removes the animation.
    model().open();
    deliver();
    search.runAll();
    deliver();
    EXPECT_EQ(strip.offset(), 0) << "a reopen jumps at once";
    EXPECT_FALSE(strip.scrollAnimation()) << "and stops the animation";
    EXPECT_NE(before, 0);
}

TEST_F(PanelStripTest, AFocusAheadOfTheViewIsShownAtOnceAndANearOneGlidesFromWhereTheStripIs)
{
    for (int i = 0; i < 30; ++i)
        storeText(u"item %1"_qs.arg(i));
    openPanel();
    CardStripView &strip = *root().strip();
    const QRect view = strip.rect();

    // A neighbour already in view: the glide starts where the strip is.
    model().moveFocus(1);
    ASSERT_TRUE(strip.scrollAnimation());
    EXPECT_EQ(strip.scrollAnimation()->startValue().toReal(), 0);
    strip.scrollAnimation()->setCurrentTime(120);

    // Keys faster than the glide: each new focus is whole in view before
    // the glide's first frame.
    for (const qsizetype focus : {8, 9, 10, 2}) {
        SCOPED_TRACE(focus);
        // moveFocus takes a delta, so the step is the target minus the current index.
        model().moveFocus(int(focus - *model().focusedIndex()));
        ASSERT_EQ(model().focusedIndex(), focus);
        EXPECT_TRUE(view.contains(strip.cardRect(focus))) << strip.cardRect(focus).x();
        ASSERT_TRUE(strip.scrollAnimation());
        strip.scrollAnimation()->setCurrentTime(16);
    }
    // Finishing the last glide centres card 2.
    strip.scrollAnimation()->setCurrentTime(120);
    EXPECT_EQ(strip.offset(), StripGeometry::centredOffset(2, strip.cardSize().width(), strip.width(), 30));
}

TEST_F(PanelStripTest, AnEmptyListShowsTheMessageAndAReopenScrollsNothing)
{
    openPanel();
    EXPECT_EQ(root().shownEmptyStateMessage(), u"Copy something to get started"_qs);
    // The clock is moved on before the search executor runs, then the empty result shows the
    // no-matches message.
    model().setSearchText(u"zzz"_qs);
    clock->advance(200ms);
    deliver();
    search.runAll();
    deliver();
    EXPECT_EQ(root().shownEmptyStateMessage(), u"No matches"_qs);
    const Pinboard board = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    model().reloadPinboards();
    // An empty pinboard shows its own message.
    model().selectTab(PanelTab::pinboard(board.id()));
    deliver();
    EXPECT_EQ(root().shownEmptyStateMessage(),
              QString::fromUtf8("No items in this pinboard — right-click a card to add it"));
    // Reopening with no cards leaves the offset at 0 and starts no animation.
    model().open();
    deliver();
    EXPECT_EQ(root().strip()->offset(), 0);
    EXPECT_FALSE(root().strip()->scrollAnimation());
}

TEST_F(PanelStripTest, TheImageFormReadsConvertsAndReportsFailures)
{
    const ClipboardItem picture = store(image());
    openPanel();
    choose(picture, {QString::fromUtf8("Copy Image As…")});
    auto *conversion = form<ImageConversionForm>();
    ASSERT_TRUE(conversion);
    // While the image is being measured the form reads its dimensions, the copy button is disabled
    // and PNG shows no quality row.
    EXPECT_EQ(conversion->width(), 340);
    EXPECT_EQ(conversion->dimensionsLine(), QString::fromUtf8("Reading image dimensions…"));
    EXPECT_FALSE(conversion->copyButton()->isEnabled());
    EXPECT_FALSE(conversion->qualityRow()->isVisibleTo(conversion)) << "PNG has no quality";
    // Return is ignored while reading. The executor then runs only the measuring task, so nothing
    // is converted.
    QTest::keyClick(popover(), Qt::Key_Return);
    general.runAll(); // only the measuring
    EXPECT_TRUE(converted.empty()) << "Return does nothing while reading";

    EXPECT_EQ(conversion->dimensionsLine(), QString::fromUtf8("1000 × 500 → 1000 × 500"));
    EXPECT_TRUE(conversion->copyButton()->isEnabled());

    // JPEG shows the quality; a failure shows the error and another format removes it.
    conversion->formatTrack()->clicked(1);
    EXPECT_TRUE(conversion->qualityRow()->isVisibleTo(conversion));
    // The next conversion fails. The copy button is disabled and labelled as converting while it
    // runs.
    conversionError = std::make_exception_ptr(std::runtime_error("boom"));
    QTest::keyClick(popover(), Qt::Key_Return);
    EXPECT_TRUE(model().isConvertingImage());
    EXPECT_FALSE(conversion->copyButton()->isEnabled());
    EXPECT_TRUE(conversion->copyButton()->findChild<QLabel *>()->text().startsWith(u"Converting"_qs));
    general.runAll();
    ASSERT_TRUE(form<ImageConversionForm>());
    // The failure leaves the form open with an error line, and choosing another format clears the
    // error.
    EXPECT_TRUE(conversion->errorLine().has_value());
    conversion->formatTrack()->clicked(0);
    EXPECT_FALSE(conversion->errorLine().has_value());

    // Cancel while converting writes nothing.
    conversionError = nullptr;
    general.runAll();
    // Copy starts a conversion and cancel ends it at once. Running the task afterwards writes no
    // payload and closes the form.
    conversion->copyButton()->click();
    conversion->cancelButton()->click();
    general.runAll();
    EXPECT_TRUE(writtenPayloads.empty());
    EXPECT_FALSE(popover());
    EXPECT_EQ(editorFlags, (QList<bool>{true, false}));

    // A dismissal: the model's target is gone when the flag goes down.
    choose(picture, {QString::fromUtf8("Copy Image As…")});
    ASSERT_TRUE(popover());
    // Checks, at the moment the flag drops, that the model has already cleared its conversion
    // target.
    onEditorFlag = [this](bool open) {
        if (!open) {
            EXPECT_EQ(model().imageConversionTargetID(), std::nullopt);
        }
    };
    popover()->close();
    deliver();
    EXPECT_EQ(editorFlags, (QList<bool>{true, false, true, false}));
}

} // namespace
} // namespace quorin
