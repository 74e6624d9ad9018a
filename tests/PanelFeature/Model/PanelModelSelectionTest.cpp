/*
 * Checks how PanelModel turns a pick into a PasteRequest and what follows it. A pick reads the
 * plain-text modifier, the always-plain-text preference and the paste mode at once, then hands the
 * request over on the next event-loop turn (deliver). The fixture's paste handler then gives an
 * outcome. The panel closes once that outcome arrives, and a copy-only outcome is reported for
 * picks that would paste. Other tests cover moving focus between cards and the values of a
 * reading, reading ahead what Return would paste while the panel shows, and narrowing to one
 * source application while Option is held.
 */
#include "PanelFeature/Model/PanelModel.h"
#include "PanelModelFixture.h"

namespace quorin {

void PrintTo(const PasteRequest &request, std::ostream *out)
{
    *out << "{plain " << request.plainTextOnly << ", mode " << int(request.mode) << ", transform "
         << (request.transform ? int(*request.transform) : -1) << ", replacement "
         << request.replacementText.value_or(QStringLiteral("<none>")).toStdString() << ", cleaning "
         << int(request.urlCleaning) << '}';
}

namespace {

using namespace quorin::testing;

// The fixture maps exactly this text to colourReading().
const QString colourText = QStringLiteral("the colour of the logo");

// A colour reading with three values, Hex, RGB and HSL in that order; the value-focus tests rely
// on this order.
Interpretation colourReading()
{
    return Interpretation{QStringLiteral("color"),
                          1,
                          QStringLiteral("Color"),
                          InterpretationKind::color(255, 136, 0, 255),
                          {{QStringLiteral("Hex"), QStringLiteral("#FF8800")},
                           {QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")},
                           {QStringLiteral("HSL"), QStringLiteral("hsl(32, 100%, 50%)")}},
                          std::nullopt};
}

// Fixture that keeps one stored item for each kind, with helpers to focus a card or its first
// value.
class PanelModelSelectionTest : public PanelModelTest {
protected:
    // One item of each kind; the text item reads as a colour.
    void storeEveryKind()
    {
        interpretations[colourText] = colourReading();
        items.insert_or_assign(ContentKind::file,
                               store(captured({{QString(PasteboardTypeID::fileURL), "file:///tmp/report.pdf"},
                                               {QString(PasteboardTypeID::plainText), "/tmp/report.pdf"}})));
        items.insert_or_assign(ContentKind::image, store(image()));
        items.insert_or_assign(ContentKind::color, storeText(QStringLiteral("#FF8800"), QStringLiteral("org.b")));
        items.insert_or_assign(ContentKind::link,
                               storeText(QStringLiteral("https://example.com/page"), QStringLiteral("org.a")));
        items.insert_or_assign(ContentKind::richText,
                               store(captured({{QString(PasteboardTypeID::html), "<b>bold</b> words"},
                                               {QString(PasteboardTypeID::plainText), "bold words"}}),
                                     QStringLiteral("org.b")));
        // Stored last, so the text card is the newest: first in the history and focused after
        // open.
        items.insert_or_assign(ContentKind::text, storeText(colourText, QStringLiteral("org.a")));
        for (const auto &[kind, item] : items)
            EXPECT_EQ(item.kind, kind);
    }

    // Moves focus by the gap between the item's index and the current focus; with no focus the gap
    // is counted from 0.
    void focusOn(const ClipboardItem &item)
    {
        const qsizetype index = model().visibleItems().indexOf(item);
        // The ASSERT ends only this helper, so a missing card fails the test but the caller goes
        // on.
        ASSERT_GE(index, 0);
        model().moveFocus(int(index - model().focusedIndex().value_or(0)));
    }

    // Focus on the text card's first value.
    void focusOnValue()
    {
        // Loads and stores the text card's colour reading first, because value focus needs a
        // reading.
        model().loadInterpretation(items.at(ContentKind::text));
        general.runAll();
        focusOn(items.at(ContentKind::text));
        ASSERT_TRUE(model().moveInterpretationValueFocus(1));
    }

    std::map<ContentKind, ClipboardItem> items;
};

TEST_F(PanelModelSelectionTest, EachPickBuildsItsRequestAndReportsAsItShould)
{
    storeEveryKind();
    model().open();
    const InterpretationValue rgb{QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")};
    using Run = std::function<void(const ClipboardItem &)>;
    // Each row sets the preferences that are read at the pick, runs one pick, and states the
    // request it must build and whether a copy-only outcome is reported.
    struct Row {
        const char *pick;
        ContentKind kind;
        bool modifierDown;
        bool alwaysPlain;
        PasteMode mode;
        Run run;
        bool plainTextOnly;
        PasteMode requestMode;
        std::optional<TextTransform> transform;
        std::optional<QString> replacement;
        URLCleaningMode cleaning;
        bool reportsCopyOnly;
    };
    const auto direct = PasteMode::directPaste;
    const auto copyOnly = PasteMode::copyOnly;
    const auto automatic = URLCleaningMode::automatic;
    const Run select = [this](const ClipboardItem &item) { model().select(item); };
    const Run selectFocused = [this](const ClipboardItem &item) {
        focusOn(item);
        model().selectFocused(false);
    };
    const Run selectFocusedPlain = [this](const ClipboardItem &item) {
        focusOn(item);
        model().selectFocused(true);
    };
    const Run selectByNumber = [this](const ClipboardItem &item) {
        model().selectByNumber(int(model().visibleItems().indexOf(item)) + 1, false);
    };
    // Always-plain-text makes text-like kinds plain but leaves images and files rich, while the
    // modifier makes even an image plain; selectByNumber and selectFocused take plain text from
    // their argument and not from the modifier, and copyOriginal always copies rich.
    const std::vector<Row> rows{
        {"select", ContentKind::text, false, false, direct, select, false, direct, {}, {}, automatic, true},
        {"select", ContentKind::text, true, false, direct, select, true, direct, {}, {}, automatic, true},
        {"select", ContentKind::text, false, false, copyOnly, select, false, copyOnly, {}, {}, automatic, true},
        {"select", ContentKind::text, false, true, direct, select, true, direct, {}, {}, automatic, true},
        {"select", ContentKind::richText, false, true, direct, select, true, direct, {}, {}, automatic, true},
        {"select", ContentKind::link, false, true, direct, select, true, direct, {}, {}, automatic, true},
        {"select", ContentKind::color, false, true, direct, select, true, direct, {}, {}, automatic, true},
        {"select", ContentKind::image, false, true, direct, select, false, direct, {}, {}, automatic, true},
        {"select", ContentKind::file, false, true, direct, select, false, direct, {}, {}, automatic, true},
        {"select", ContentKind::image, true, false, direct, select, true, direct, {}, {}, automatic, true},
        {"selectByNumber",
         ContentKind::image,
         true,
         true,
         direct,
         selectByNumber,
         false,
         direct,
         {},
         {},
         automatic,
         true},
        {"selectByNumber",
         ContentKind::link,
         false,
         true,
         copyOnly,
         selectByNumber,
         true,
         copyOnly,
         {},
         {},
         automatic,
         true},
        {"selectFocused",
         ContentKind::image,
         false,
         true,
         direct,
         selectFocused,
         false,
         direct,
         {},
         {},
         automatic,
         true},
        {"selectFocused(plainText)",
         ContentKind::file,
         false,
         false,
         direct,
         selectFocusedPlain,
         true,
         direct,
         {},
         {},
         automatic,
         true},
        {"selectFocused on a value",
         ContentKind::text,
         false,
         false,
         copyOnly,
         [this](const ClipboardItem &) {
             focusOnValue();
             model().selectFocused(false);
         },
         true,
         copyOnly,
         {},
         "#FF8800",
         automatic,
         true},
        {"selectPlainText",
         ContentKind::image,
         false,
         false,
         direct,
         [this](const ClipboardItem &item) { model().selectPlainText(item); },
         true,
         direct,
         {},
         {},
         automatic,
         true},
        {"selectTransformed",
         ContentKind::richText,
         false,
         false,
         direct,
         [this](const ClipboardItem &item) { model().selectTransformed(item, TextTransform::uppercase); },
         true,
         direct,
         TextTransform::uppercase,
         {},
         automatic,
         true},
        {"selectURL",
         ContentKind::link,
         false,
         false,
         direct,
         [this](const ClipboardItem &item) { model().selectURL(item, URLCleaningMode::clean); },
         false,
         direct,
         {},
         {},
         URLCleaningMode::clean,
         true},
        {"selectURL",
         ContentKind::link,
         true,
         false,
         direct,
         [this](const ClipboardItem &item) { model().selectURL(item, URLCleaningMode::preserveOriginal); },
         true,
         direct,
         {},
         {},
         URLCleaningMode::preserveOriginal,
         true},
        {"pasteInterpretationValue",
         ContentKind::text,
         false,
         false,
         direct,
         [this, rgb](const ClipboardItem &item) { model().pasteInterpretationValue(rgb, item); },
         true,
         direct,
         {},
         "rgb(255, 136, 0)",
         automatic,
         true},
        {"copyOriginal",
         ContentKind::text,
         true,
         true,
         direct,
         [this](const ClipboardItem &item) { model().copyOriginal(item); },
         false,
         copyOnly,
         {},
         {},
         automatic,
         false},
        {"copyInterpretationValue",
         ContentKind::text,
         false,
         false,
         direct,
         [this, rgb](const ClipboardItem &item) { model().copyInterpretationValue(rgb, item); },
         true,
         copyOnly,
         {},
         "rgb(255, 136, 0)",
         automatic,
         false},
        {"copyFocusedInterpretationValue",
         ContentKind::text,
         false,
         false,
         direct,
         [this](const ClipboardItem &) {
             focusOnValue();
             EXPECT_TRUE(model().copyFocusedInterpretationValue());
         },
         true,
         copyOnly,
         {},
         "#FF8800",
         automatic,
         false},
    };
    // Each row is run against a pasted, a copy-only and a failed outcome.
    const std::vector<PasteOutcome> outcomes{
        PasteOutcome::pasted(), PasteOutcome::copiedOnly(CopyOnlyReason::secureInput("Vault")), PasteOutcome::failed()};
    for (const Row &row : rows) {
        for (const PasteOutcome &outcome : outcomes) {
            QString outcomeText;
            QDebug(&outcomeText) << outcome;
            SCOPED_TRACE(QStringLiteral("%1 of a %2 item, modifier %3, always plain text %4, then %5")
                             .arg(QString::fromLatin1(row.pick), contentKindName(row.kind))
                             .arg(int(row.modifierDown))
                             .arg(int(row.alwaysPlain))
                             .arg(outcomeText)
                             .toStdString());
            // All preferences and records are reset per case, so each case sees only its own pick.
            plainTextModifierDown = row.modifierDown;
            alwaysPlainText = row.alwaysPlain;
            pasteMode = row.mode;
            pasteOutcome = outcome;
            pasteRequests.clear();
            copyOnlyReports.clear();
            closes = 0;
            const ClipboardItem &item = items.at(row.kind);

            row.run(item);
            EXPECT_TRUE(pasteRequests.empty()) << "the paste waits for the event loop";
            deliver();
            ASSERT_EQ(pasteRequests.size(), 1u);
            EXPECT_EQ(pasteRequests[0], (PasteRequest{item.id(), row.plainTextOnly, row.requestMode, row.transform,
                                                      row.replacement, row.cleaning}));
            EXPECT_EQ(closes, 1);
            // Only picks that would paste report a copy-only outcome; the copy picks never do, and
            // pasted or failed outcomes report nothing.
            const bool reported = row.reportsCopyOnly && outcome.kind() == PasteOutcome::Kind::copiedOnly;
            EXPECT_EQ(copyOnlyReports,
                      reported ? std::vector<CopyOnlyReason>{outcome.reason()} : std::vector<CopyOnlyReason>());
        }
    }
}

TEST_F(PanelModelSelectionTest, PreferencesAreReadWhenThePickIsMade)
{
    storeEveryKind();
    PanelModel &panel = model();
    panel.open();
    plainTextModifierDown = true;
    panel.select(items.at(ContentKind::image));
    // Changed after the pick but before delivery: the request keeps the modifier and mode read at
    // the pick.
    plainTextModifierDown = false;
    pasteMode = PasteMode::copyOnly;
    deliver();
    ASSERT_EQ(pasteRequests.size(), 1u);
    EXPECT_TRUE(pasteRequests[0].plainTextOnly);
    EXPECT_EQ(pasteRequests[0].mode, PasteMode::directPaste);
}

TEST_F(PanelModelSelectionTest, APickEndsTheTransientWorkAtOnce)
{
    storeEveryKind();
    PanelModel &panel = model();
    panel.open();
    panel.beginDraggingItem(items.at(ContentKind::text).id());
    panel.presentImageConversion(items.at(ContentKind::image));
    panel.setSearchText(QStringLiteral("colour"));
    // The pick ends the drag and the image conversion right away, and the search typed before it
    // never runs.
    panel.select(items.at(ContentKind::text));
    EXPECT_EQ(panel.currentDraggedItemID(), std::nullopt);
    EXPECT_EQ(panel.imageConversionTargetID(), std::nullopt);
    clock->advance(1s);
    EXPECT_EQ(search.pending(), 0u);
}

TEST_F(PanelModelSelectionTest, QuickPicksBothPasteAndAHeldPasteClosesOnlyWhenItEnds)
{
    storeEveryKind();
    // Held pastes stay open in heldPastes until the test ends them.
    holdPastes = true;
    PanelModel &panel = model();
    panel.open();
    // Two quick picks both reach the paste handler, and nothing closes while they are held.
    panel.selectFocused(false);
    panel.selectFocused(false);
    deliver();
    ASSERT_EQ(pasteRequests.size(), 2u);
    EXPECT_EQ(closes, 0);

    finishHeldPaste(PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility()));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(copyOnlyReports, std::vector<CopyOnlyReason>{CopyOnlyReason::noAccessibility()});

    // A paste that is cancelled or fails counts as failed: closed, not reported.
    heldPastes.front()->setException(std::make_exception_ptr(QException()));
    heldPastes.front()->finish();
    heldPastes.clear();
    deliver();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(copyOnlyReports.size(), 1u);

    // A model that is gone when the paste ends runs nothing.
    panel.select(items.at(ContentKind::link));
    deliver();
    ASSERT_EQ(heldPastes.size(), 1u);
    // The model goes while its paste is held, so the outcome closes nothing and reports nothing.
    destroyModel();
    finishHeldPaste(PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility()));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(copyOnlyReports.size(), 1u);
}

TEST_F(PanelModelSelectionTest, AModelGoneBeforeItsQueuedPickRunsPastesNothing)
{
    storeEveryKind();
    model().open();
    model().select(items.at(ContentKind::text));
    // The pick is still waiting for the event loop when the model goes.
    destroyModel();
    deliver();
    EXPECT_TRUE(pasteRequests.empty());
}

TEST_F(PanelModelSelectionTest, QuickPasteOutOfRangeOrWithoutFocusDoesNothing)
{
    storeText(QStringLiteral("only"));
    PanelModel &panel = model();
    panel.selectFocused(false); // nothing loaded, no focus
    panel.open();
    // Numbers count from 1: 0, negative numbers and one past the single card are ignored.
    for (int number : {0, -1, 2})
        panel.selectByNumber(number, false);
    deliver();
    EXPECT_TRUE(pasteRequests.empty());
    EXPECT_EQ(closes, 0);
    panel.selectByNumber(1, false);
    deliver();
    EXPECT_EQ(pasteRequests.size(), 1u);
}

// While the panel shows, the paste that Return on the focused card makes is
// read ahead, so that a long file list is pasted the moment Return comes;
// what Return would not paste is let go of.
TEST_F(PanelModelSelectionTest, TheShownPanelReadsAheadWhatReturnOnTheFocusedCardPastes)
{
    storeEveryKind();
    PanelModel &panel = model();
    // The request Return would make on a card; the paste mode is read from the fixture when this
    // is called.
    const auto returnOn = [&](ContentKind kind, bool plainText = false) -> std::optional<PasteRequest> {
        return PasteRequest{items.at(kind).id(), plainText, pasteMode, std::nullopt, std::nullopt,
                            URLCleaningMode::automatic};
    };
    // Takes and empties what has been prepared so far.
    const auto take = [&] { return std::exchange(preparedPastes, {}); };

    // True when every entry is an empty optional, which is how letting go is recorded.
    const auto onlyLetGo = [](const std::vector<std::optional<PasteRequest>> &prepared) {
        return std::all_of(prepared.cbegin(), prepared.cend(), [](const auto &request) { return !request; });
    };
    panel.open();
    EXPECT_TRUE(onlyLetGo(take())) << "nothing before the panel shows";
    panel.startObserving();
    // Once the panel shows, the focused newest card's request is read ahead.
    EXPECT_EQ(take(), (std::vector{returnOn(ContentKind::text)}));

    focusOn(items.at(ContentKind::richText));
    EXPECT_EQ(take(), (std::vector{returnOn(ContentKind::richText)}));
    // The preference is read at each focus change, so the link's request is plain.
    alwaysPlainText = true;
    focusOn(items.at(ContentKind::link));
    EXPECT_EQ(take(), (std::vector{returnOn(ContentKind::link, true)}));
    alwaysPlainText = false;

    // Return on a focused value pastes the value: nothing read ahead.
    focusOnValue();
    std::vector<std::optional<PasteRequest>> prepared = take();
    ASSERT_FALSE(prepared.empty());
    EXPECT_EQ(prepared.back(), std::nullopt);
    // A step of 0 leaves the value, so the card's own request is read ahead again.
    panel.moveFocus(0);
    EXPECT_EQ(take(), (std::vector{returnOn(ContentKind::text)}));

    panel.selectFocused(false);
    deliver();
    ASSERT_EQ(pasteRequests.size(), 1u);
    // The pasted request is the one that was read ahead.
    EXPECT_EQ(std::optional(pasteRequests.back()), returnOn(ContentKind::text));

    panel.stopObserving();
    prepared = take();
    ASSERT_FALSE(prepared.empty());
    EXPECT_EQ(prepared.back(), std::nullopt) << "the hidden panel lets go of it";
    // While hidden, later focus moves only let go.
    panel.moveFocus(1);
    prepared = take();
    EXPECT_TRUE(!prepared.empty() && onlyLetGo(prepared));
}

TEST_F(PanelModelSelectionTest, FocusMovesClampedAndAlwaysLeavesTheValues)
{
    storeEveryKind();
    PanelModel &panel = model();
    panel.open();
    panel.moveFocus(-1); // 0 minus 1 stays on the first card
    EXPECT_EQ(panel.focusedIndex(), 0);
    focusOnValue();
    // Six cards, so a step of 100 stops on index 5, and any card move leaves the value focus.
    panel.moveFocus(100);
    EXPECT_EQ(panel.focusedIndex(), 5);
    EXPECT_EQ(panel.focusedInterpretationValueIndex(), std::nullopt);

    // On the last card: the index stays, the value focus still goes.
    focusOn(items.at(ContentKind::text));
    ASSERT_TRUE(panel.moveInterpretationValueFocus(1));
    ChangeSpies spies(&panel);
    // On the last card, a step of 0 keeps the index and notifies only the value focus leaving.
    panel.moveFocus(0);
    EXPECT_EQ(spies.take(), QStringList{"focusedInterpretationValueIndex"});
}

TEST_F(PanelModelSelectionTest, TheValuesOfAColourReadingTakeOneStepAtATime)
{
    storeEveryKind();
    PanelModel &panel = model();
    panel.open();
    focusOn(items.at(ContentKind::link));
    EXPECT_FALSE(panel.moveInterpretationValueFocus(1)) << "a card without a reading";
    EXPECT_FALSE(panel.copyFocusedInterpretationValue());

    panel.loadInterpretation(items.at(ContentKind::text));
    general.runAll();
    focusOn(items.at(ContentKind::text));
    // A step of 0 never moves into the values.
    EXPECT_FALSE(panel.moveInterpretationValueFocus(0));
    // Down, Down, Up, Up: one value of a colour can take focus.
    EXPECT_TRUE(panel.moveInterpretationValueFocus(1));
    // Any forward step from no value goes to value 0, and a colour keeps focus on that single
    // value, so +5 stays there; a backward step from 0 leaves the values.
    EXPECT_TRUE(panel.moveInterpretationValueFocus(5));
    EXPECT_EQ(panel.focusedInterpretationValueIndex(), 0);
    EXPECT_TRUE(panel.moveInterpretationValueFocus(-3));
    EXPECT_EQ(panel.focusedInterpretationValueIndex(), std::nullopt);
    // With no value focused, a backward step does nothing and there is nothing to copy.
    EXPECT_FALSE(panel.moveInterpretationValueFocus(-1));
    EXPECT_FALSE(panel.copyFocusedInterpretationValue());

    // Three values of a plain reading, one step each.
    Interpretation plain = colourReading();
    // The same three values with a plain kind, so focus can reach each of them.
    plain.kind = InterpretationKind::plain();
    interpretations[QStringLiteral("three plain values")] = plain;
    const ClipboardItem text = storeText(QStringLiteral("three plain values"));
    panel.open();
    panel.loadInterpretation(text);
    general.runAll();
    focusOn(text);
    // Steps of 2 still move one value at a time: 0, 1, 2, and then a fourth step stays on 2 and
    // still returns true.
    for (int step = 0; step < 4; ++step)
        EXPECT_TRUE(panel.moveInterpretationValueFocus(2));
    EXPECT_EQ(panel.focusedInterpretationValueIndex(), 2);
    EXPECT_TRUE(panel.copyFocusedInterpretationValue());
    deliver();
    ASSERT_EQ(pasteRequests.size(), 1u);
    // The third value, HSL, is copied as replacement text.
    EXPECT_EQ(pasteRequests[0].replacementText, "hsl(32, 100%, 50%)");
}

TEST_F(PanelModelSelectionTest, OptionNarrowsToTheFocusedApplicationAndShiftFlipsIt)
{
    storeEveryKind();
    PanelModel &panel = model();
    panel.open();
    const ClipboardItem &fromA = items.at(ContentKind::link); // org.a, like the text item
    focusOn(fromA);

    // Option alone narrows the list to the focused card's source application, org.a: the text and
    // link cards.
    panel.setSourceAppFilter(true, false);
    EXPECT_EQ(visibleTexts(), (QStringList{colourText, "https://example.com/page"}));
    EXPECT_EQ(panel.focusedItem(), fromA);

    // Shift: every other application's cards, focus on the first of them.
    panel.setSourceAppFilter(true, true);
    // Option with Shift shows every card not from org.a, including those with no source
    // application, and focuses the first of them.
    EXPECT_EQ(visibleTexts(), (QStringList{"bold words", "#FF8800", "<none>", "/tmp/report.pdf"}));
    EXPECT_EQ(panel.focusedIndex(), 0);
    // The application chosen when Option went down stays while it is held.
    panel.setSourceAppFilter(true, false);
    EXPECT_EQ(visibleTexts(), (QStringList{colourText, "https://example.com/page"}));
    panel.setSourceAppFilter(true, false); // unchanged: nothing reloads
    EXPECT_EQ(panel.sourceFilter(), (SourceFilter{QStringLiteral("org.a"), false}));

    // Releasing Option: the whole list, the same card focused.
    panel.moveFocus(1);
    // Focus was moved to the link card in the narrowed list, and it stays on that card when Option
    // is released.
    panel.setSourceAppFilter(false, false);
    EXPECT_EQ(visibleTexts().size(), 6);
    EXPECT_EQ(panel.focusedItem(), fromA);
    EXPECT_EQ(panel.sourceFilter(), std::nullopt);
}

TEST_F(PanelModelSelectionTest, OptionOnAnEmptyStripDoesNothingAndADragClearsTheFilter)
{
    PanelModel &panel = model();
    panel.open();
    ChangeSpies spies(&panel);
    // With no cards there is no focused application, so neither call sets a filter or notifies
    // anything.
    panel.setSourceAppFilter(true, false);
    panel.setSourceAppFilter(true, true);
    EXPECT_EQ(panel.sourceFilter(), std::nullopt);
    EXPECT_EQ(spies.take(), QStringList());

    storeEveryKind();
    panel.open();
    panel.setSourceAppFilter(true, false); // the newest card is org.a's text
    ASSERT_EQ(visibleTexts().size(), 2);
    const ClipboardItem &dragged = items.at(ContentKind::link);
    // Starting a drag drops the filter, shows all six cards again and focuses the dragged card.
    panel.beginDraggingItem(dragged.id());
    EXPECT_EQ(panel.sourceFilter(), std::nullopt);
    EXPECT_EQ(visibleTexts().size(), 6);
    EXPECT_EQ(panel.focusedItem(), dragged);
    EXPECT_EQ(panel.currentDraggedItemID(), dragged.id());
    panel.endDraggingItem();
    EXPECT_EQ(panel.currentDraggedItemID(), std::nullopt);
}

} // namespace
} // namespace quorin
