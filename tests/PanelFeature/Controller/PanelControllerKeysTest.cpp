/*
 * Checks how the panel controller turns keys and other inputs into model changes, paste requests,
 * previews and windows, and whether each key is consumed or passed on. The fixture stores three
 * text cards and a pinboard, gives the last-stored card a reading, shows the panel focused and
 * loads that reading, so each test starts with that card focused at index 0. Table-driven tests
 * reset the panel between rows by hiding at once, showing again and clearing the recorded
 * requests, because the fixture's lists of paste requests and previews keep growing across rows.
 * Queued work only takes effect after general.runAll() or deliver(), so the checks that follow
 * those calls depend on that order.
 */
#include "PanelControllerFixture.h"

namespace quorin::testing {
namespace {

// A strip of three text cards, the first with a reading of two values, and
// a pinboard.
class PanelKeysTest : public PanelControllerTest {
protected:
    void SetUp() override
    {
        storeText(QStringLiteral("plain one"));
        storeText(QStringLiteral("plain two"));
        // Stored last, so it leads the strip and is the focused card at index 0; Shift+Return
        // below expects to paste this card.
        colourItem = storeText(QStringLiteral("orange, please"));
        // Readings are looked up by the card's text, so this entry must exist before the panel
        // loads the card.
        interpretations[QStringLiteral("orange, please")] = colourReading();
        pinboard = repository.createPinboard(QStringLiteral("Work"), QStringLiteral("#FF3B30"));
        showFocused();
        // Loading is queued; the runAll below runs it, so every test starts with the reading
        // loaded and Down can step into its values.
        panelModel().loadInterpretation(colour());
        general.runAll();
    }

    // Set up by SetUp().
    std::optional<ClipboardItem> colourItem;
    std::optional<Pinboard> pinboard;
    // Dereferences the optional, so it is valid only after SetUp has run.
    const ClipboardItem &colour() const { return *colourItem; }
    const Pinboard &board() const { return *pinboard; }
};

TEST_F(PanelKeysTest, EachIntentReachesTheModelAndIsConsumedOrPassedOn)
{
    const struct {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        // True when press() reports the key as handled; false when it passes on to the window or
        // the search field.
        bool consumed;
        std::function<void()> check;
    } cases[] = {
        {"Ctrl+2 pastes the second card", Qt::Key_2, Qt::ControlModifier, true,
         [this] {
             // Checked with ASSERT so that back() is never read from an empty list.
             ASSERT_EQ(pasteRequests.size(), 1u);
             // The digit counts from one: Ctrl+2 picks visibleItems().at(1).
             EXPECT_EQ(pasteRequests.back().itemID, panelModel().visibleItems().at(1).id());
             // A digit pick pastes normally; only Shift+Return asks for plain text.
             EXPECT_FALSE(pasteRequests.back().plainTextOnly);
         }},
        {"Ctrl+Shift+1 gives '!': no digit", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, false,
         [this] { EXPECT_TRUE(pasteRequests.empty()); }},
        {"Ctrl+5 beyond the strip", Qt::Key_5, Qt::ControlModifier, true,
         [this] { EXPECT_TRUE(pasteRequests.empty()); }},
        {"Shift+Return pastes the focused card as plain text", Qt::Key_Return, Qt::ShiftModifier, true,
         [this] {
             ASSERT_EQ(pasteRequests.size(), 1u);
             EXPECT_EQ(pasteRequests.back().itemID, colour().id());
             EXPECT_TRUE(pasteRequests.back().plainTextOnly);
         }},
        {"Right moves the focus", Qt::Key_Right, Qt::NoModifier, true,
         [this] { EXPECT_EQ(panelModel().focusedIndex(), 1); }},
        {"Down steps into the reading's values", Qt::Key_Down, Qt::NoModifier, true,
         [this] { EXPECT_EQ(panelModel().focusedInterpretationValueIndex(), 0); }},
        {"Up with no value focused passes on", Qt::Key_Up, Qt::NoModifier, false,
         [this] { EXPECT_FALSE(panelModel().focusedInterpretationValueIndex()); }},
        {"Ctrl+C with no value focused passes on", Qt::Key_C, Qt::ControlModifier, false,
         [this] { EXPECT_TRUE(pasteRequests.empty()); }},
        {"Escape hides with a slide", Qt::Key_Escape, Qt::NoModifier, true,
         [this] {
             // Escape hides with a slide, so the panel is already not visible while the window is
             // still sliding.
             EXPECT_FALSE(controller().isVisible());
             EXPECT_TRUE(window().sliding);
         }},
        {"Ctrl+] shows the next tab", Qt::Key_BracketRight, Qt::ControlModifier, true,
         [this] { EXPECT_EQ(panelModel().selectedTab(), PanelTab::pinboard(board().id())); }},
        {"Ctrl+[ shows the previous tab", Qt::Key_BracketLeft, Qt::ControlModifier, true,
         [this] { EXPECT_EQ(panelModel().selectedTab(), PanelTab::pinboard(board().id())); }},
        {"a letter passes on", Qt::Key_A, Qt::NoModifier, false, [this] { EXPECT_TRUE(controller().isVisible()); }},
    };
    // Each row starts from a freshly shown, focused panel on the history tab with no paste
    // requests.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Hiding at once ends any slide a previous row started, such as the one Escape begins.
        controller().hide(false);
        showFocused();
        pasteRequests.clear();
        EXPECT_EQ(press(c.key, c.modifiers), c.consumed);
        c.check();
        // With only history and one pinboard, both Ctrl+] and Ctrl+[ land on the pinboard; going
        // back to history gives the next row the same starting tab.
        panelModel().selectTab(PanelTab::history());
    }
}

TEST_F(PanelKeysTest, CtrlCCopiesTheFocusedValue)
{
    // Down focuses value 0 of the loaded reading, which Ctrl+C then needs.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier));
    ASSERT_EQ(pasteRequests.size(), 1u);
    // The copy carries the value's text as replacement text instead of the card's own content.
    EXPECT_EQ(pasteRequests.back().replacementText, QStringLiteral("#FF8800"));
    EXPECT_EQ(pasteRequests.back().mode, PasteMode::copyOnly);
}

TEST_F(PanelKeysTest, KeysPassOnWhileAnEditorIsOpenOrThePanelIsNotTheFocusWindow)
{
    // While the inline editor flag is set, even Escape and Ctrl+1 pass on.
    controller().rootView().inputs().onInlineEditorChanged(true);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_FALSE(press(Qt::Key_1, Qt::ControlModifier));
    controller().rootView().inputs().onInlineEditorChanged(false);

    // The snippet editor counts as an editor while it is open.
    controller().rootView().inputs().onEditSnippet(colour());
    EXPECT_TRUE(controller().isInlineEditorActive());
    EXPECT_FALSE(press(Qt::Key_Escape));
    controller().snippetEditor().window()->close();
    EXPECT_FALSE(controller().isInlineEditorActive());

    // An open popup makes keys pass on: Right is not consumed and the focus stays at 0.
    window().popupOpen = true;
    EXPECT_FALSE(press(Qt::Key_Right));
    EXPECT_EQ(panelModel().focusedIndex(), 0);
    window().popupOpen = false;
    // Without focus, Escape passes on and the panel is not hidden.
    window().hasFocus = false;
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_TRUE(controller().isVisible());
}

// X11 sends the Menu key as a context-menu event too, before the key: where
// the key opens the card's menu, the event goes no further (the search field
// would open its own menu over the card's).
TEST_F(PanelKeysTest, TheMenuKeysContextMenuEventGoesNoFurtherWhereTheKeyIsThePanels)
{
    // contextMenu() returns whether the panel swallowed the event; only a keyboard-sourced event
    // with no modifier is swallowed.
    EXPECT_TRUE(contextMenu(QContextMenuEvent::Keyboard));
    EXPECT_FALSE(contextMenu(QContextMenuEvent::Mouse)) << "a right-click opens the field's menu";
    EXPECT_FALSE(contextMenu(QContextMenuEvent::Keyboard, Qt::ShiftModifier)) << "Shift+Menu is not the panel's";

    // The editor flag and the popup lift the swallowing in the same way they do for keys.
    controller().rootView().inputs().onInlineEditorChanged(true);
    EXPECT_FALSE(contextMenu(QContextMenuEvent::Keyboard));
    controller().rootView().inputs().onInlineEditorChanged(false);
    window().popupOpen = true;
    EXPECT_FALSE(contextMenu(QContextMenuEvent::Keyboard));
    window().popupOpen = false;
    EXPECT_TRUE(contextMenu(QContextMenuEvent::Keyboard));
}

TEST_F(PanelKeysTest, CtrlCommaOpensTheSettingsOnlyWithExactlyCtrl)
{
    int opened = 0;
    // With no handler assigned, the key is still consumed and nothing is called.
    EXPECT_TRUE(press(Qt::Key_Comma, Qt::ControlModifier)) << "consumed while still unassigned";
    controller().onOpenSettings = [&] { ++opened; };
    EXPECT_TRUE(press(Qt::Key_Comma, Qt::ControlModifier));
    EXPECT_EQ(opened, 1);
    // Any extra modifier, Shift or Alt, makes the key pass on without opening the settings.
    EXPECT_FALSE(press(Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_Comma, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(opened, 1);
}

TEST_F(PanelKeysTest, SpacePreviewsTheReadingOrTheItemAndIsAlwaysConsumed)
{
    // The focused card has a reading: its details.
    EXPECT_TRUE(press(Qt::Key_Space));
    // A card with a reading opens the conversion details window instead of queuing a preview.
    EXPECT_EQ(controller().conversionDetail().title(), QStringLiteral("Color Details"));
    EXPECT_TRUE(previews.empty());

    // A card without one: the preview window.
    EXPECT_TRUE(press(Qt::Key_Right));
    // The card at index 1 has no reading; its preview is queued, so it is counted only after
    // runAll.
    EXPECT_TRUE(press(Qt::Key_Space));
    general.runAll();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews.back().itemID, panelModel().visibleItems().at(1).id());

    // No card at all.
    controller().hide(false);
    // Emptying the history leaves no focused card after the next show.
    repository.clearHistory(false);
    showFocused();
    ASSERT_FALSE(panelModel().focusedItem());
    EXPECT_TRUE(press(Qt::Key_Space));
    general.runAll();
    // Space is still consumed, but the count stays at the one preview made earlier.
    EXPECT_EQ(previews.size(), 1u);
}

TEST_F(PanelKeysTest, SpaceIsTypedIntoASearchAndPreviewsOnlyWithoutOne)
{
    // A query of two words ("type:image report") needs the space.
    const struct {
        const char *what;
        QString search;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        bool previews;
    } cases[] = {
        {"no search, no modifier: preview", QString(), Qt::NoModifier, true, true},
        {"a search, no modifier: typed", QStringLiteral("type:image"), Qt::NoModifier, false, false},
        {"no search, Shift: passes on", QString(), Qt::ShiftModifier, false, false},
        {"a search, Shift: passes on", QStringLiteral("type:image"), Qt::ShiftModifier, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the focus to the card at index 1, which has no reading, so Space would preview
        // rather than open details.
        EXPECT_TRUE(press(Qt::Key_Right)); // a card without a reading
        panelModel().setSearchText(c.search);
        // Previews accumulate across rows, so each row compares against its own starting count.
        const std::size_t before = previews.size();
        EXPECT_EQ(press(Qt::Key_Space, c.modifiers), c.consumed);
        general.runAll();
        EXPECT_EQ(previews.size(), before + (c.previews ? 1 : 0));
        // Hiding at once and showing again puts the focus back at index 0 for the next row.
        controller().hide(false);
        showFocused();
    }
}

TEST_F(PanelKeysTest, TheConversionDetailsShowTheReadingAndActOnTheModel)
{
    // Opening details for the loaded reading fills the detail model and marks the details as
    // active.
    controller().rootView().inputs().onShowInterpretationDetails(colour());
    ConversionDetailWindowController &window = controller().conversionDetail();
    ConversionDetailModel &details = window.detailModel();
    ASSERT_TRUE(details.presentation());
    EXPECT_EQ(details.presentation()->title, QStringLiteral("Color Details"));
    EXPECT_EQ(window.title(), QStringLiteral("Color Details"));
    EXPECT_EQ(details.presentation()->originalText, QStringLiteral("orange, please"));
    EXPECT_EQ(details.selectedValueIndex(), 0);
    EXPECT_FALSE(details.mapSnapshot());
    EXPECT_TRUE(controller().isConversionDetailActive());

    const InterpretationValue rgb{QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")};
    const struct {
        const char *what;
        std::function<void()> action;
        PasteMode mode;
        std::optional<QString> replacement;
    } actions[] = {
        {"copy the original", details.copyOriginalAction, PasteMode::copyOnly, std::nullopt},
        {"paste the original", details.pasteOriginalAction, PasteMode::directPaste, std::nullopt},
        {"copy a value", [&] { details.copyValueAction(rgb); }, PasteMode::copyOnly, rgb.display},
        {"paste a value", [&] { details.pasteValueAction(rgb); }, PasteMode::directPaste, rgb.display},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.what);
        pasteRequests.clear();
        a.action();
        // Paste requests from the detail actions are queued; deliver() hands them over before the
        // checks.
        deliver();
        ASSERT_EQ(pasteRequests.size(), 1u);
        EXPECT_EQ(pasteRequests.back().itemID, colour().id());
        EXPECT_EQ(pasteRequests.back().mode, a.mode);
        // Original-text actions carry no replacement, so the card's own content is used; value
        // actions carry the value's display text.
        EXPECT_EQ(pasteRequests.back().replacementText, a.replacement);
    }

    // Closing gives the keys back to the panel while it is shown.
    showFocused();
    controller().rootView().inputs().onShowInterpretationDetails(colour());
    // Clears the log so that only the calls made by closing are compared.
    takeLog();
    controller().conversionDetail().close();
    EXPECT_FALSE(controller().isConversionDetailActive());
    EXPECT_EQ(takeLog(), QStringList{"makeKey"});

    // A card without a reading opens nothing.
    const ClipboardItem plain = panelModel().visibleItems().at(1);
    controller().rootView().inputs().onShowInterpretationDetails(plain);
    EXPECT_FALSE(controller().isConversionDetailActive());
}

TEST_F(PanelKeysTest, ThumbnailsAreReadAtEachCallAndFailuresGiveNothing)
{
    const ClipboardItem picture = store(image());
    const auto thumbnail = [&] { return controller().rootView().inputs().thumbnail(picture.id()); };
    // Nothing stored yet, so the lookup gives an empty optional.
    EXPECT_FALSE(thumbnail());
    repository.storeImageThumbnail(picture.id(), QByteArrayLiteral("small"));
    EXPECT_EQ(thumbnail(), QByteArrayLiteral("small")) << "no cache: the repository is read again";

    // The repository is copied so that the real closures can be restored at the end.
    const ClipboardRepository live = repository;
    // Only the thumbnail's row is read, never the item's other bytes.
    int wholeReads = 0;
    // Counts every whole-item read; the thumbnail path must not make any.
    repository.representations = [&](const ID<ClipboardItem> &) -> QList<ItemRepresentation> {
        ++wholeReads;
        return {};
    };
    QStringList asked;
    // Records each type asked for and answers with fixed bytes, so the returned thumbnail proves
    // this stub was used.
    repository.representation = [&](const ID<ClipboardItem> &item, const QString &uti) {
        asked.append(uti);
        return std::optional(ItemRepresentation(ID<ItemRepresentation>(), item, uti, QByteArray("first")));
    };
    // Dropped so that the next thumbnail() call builds a controller over the stubbed repository.
    destroyController();
    EXPECT_EQ(thumbnail(), QByteArrayLiteral("first"));
    EXPECT_EQ(asked, QStringList{u"org.quorin.quorin.thumbnail"_qs});
    EXPECT_EQ(wholeReads, 0);

    // A throwing read must yield an empty result instead of escaping the call.
    repository.representation = [](const ID<ClipboardItem> &, const QString &) -> std::optional<ItemRepresentation> {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    destroyController();
    EXPECT_FALSE(thumbnail());
    destroyController();
    // Restores the real repository once no controller is left that was built over the throwing
    // stub.
    repository = live;
}

TEST_F(PanelKeysTest, QuickLookAsksWithTheStoredRepresentationsAndLogsAFailure)
{
    const ClipboardItem item = panelModel().visibleItems().at(1);
    // Read off the GUI thread: nothing shows before the read has run, and of
    // two previews asked for at once only the later one shows.
    controller().rootView().inputs().onQuickLook(panelModel().visibleItems().at(0));
    // Issued straight after the first request; only this later one may produce a preview.
    controller().rootView().inputs().onQuickLook(item);
    // The repository read runs on the general executor, so nothing shows before runAll.
    EXPECT_TRUE(previews.empty());
    general.runAll();
    ASSERT_EQ(previews.size(), 1u);
    const QuickLookPreviewRequest &request = previews.back();
    EXPECT_EQ(request.itemID, item.id());
    EXPECT_EQ(request.kind, ContentKind::text);
    EXPECT_EQ(request.textContent, QStringLiteral("plain two"));
    // The request carries the stored raw representations, typed and with their bytes, along with
    // the text.
    EXPECT_EQ(request.representations,
              (QList<RawRepresentation>{{QStringLiteral("public.utf8-plain-text"), QByteArray("plain two")}}));

    // Makes the next preview fail, to check that the failure is logged and that it leaves the
    // panel shown.
    quickLookError = QuickLookError(QuickLookError::Kind::noPreviewableContent);
    LogCapture capture(lcPanel());
    controller().rootView().inputs().onQuickLook(item);
    general.runAll();
    EXPECT_EQ(capture.messages(), QStringList{"quick look failed: QuickLookError.noPreviewableContent"});
    EXPECT_TRUE(controller().isVisible());
}

} // namespace
} // namespace quorin::testing
