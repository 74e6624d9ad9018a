/*
 * Checks how PanelModel fetches and keeps a reading (Interpretation) of a text item. Each request
 * is queued on the fixture's general executor and answered from the interpretations table, and a
 * map reading then queues a snapshot on the network executor. The tests run the executors by hand,
 * so they can edit, delete, cancel or discard an item between the ask and the answer. The
 * fixture's interpretedTexts and mapRequests count how often the model asked. A stored reading,
 * even an empty one, is not asked for again until the text changes.
 */
#include "PanelFeature/Model/PanelModel.h"
#include "PanelModelFixture.h"

namespace quorin {
namespace {

using namespace quorin::testing;

// Builds a reading for the fake interpreter to return; only the kind and headline vary, so two
// readings made with the same arguments compare equal.
Interpretation reading(InterpretationKind kind, const QString &headline = QStringLiteral("Reading"))
{
    return Interpretation{QStringLiteral("test"),
                          1,
                          headline,
                          std::move(kind),
                          {{QStringLiteral("Value"), QStringLiteral("value")}},
                          std::nullopt};
}

class PanelModelInterpretationsTest : public PanelModelTest {};

TEST_F(PanelModelInterpretationsTest, AnUnchangedTextIsAskedOnce)
{
    // The fake answers this exact text with a colour reading; a colour needs no map, which the
    // last check relies on.
    interpretations[QStringLiteral("#336699 as a colour")] = reading(InterpretationKind::color(0x33, 0x66, 0x99, 255));
    const ClipboardItem item = storeText(QStringLiteral("#336699 as a colour"));
    PanelModel &panel = model();
    panel.open();
    ChangeSpies spies(&panel);

    panel.loadInterpretation(item);
    EXPECT_TRUE(panel.isLoadingInterpretation(item.id()));
    panel.loadInterpretation(item); // the same request is already running
    // Two asks before the answer give one queued job, because the model skips a text that is
    // already loading.
    ASSERT_EQ(general.pending(), 1u);
    general.runAll();
    EXPECT_FALSE(panel.isLoadingInterpretation(item.id()));
    EXPECT_EQ(panel.interpretation(item.id()), interpretations.begin()->second);
    // Storing the answer notifies only the interpretations change.
    EXPECT_EQ(spies.take(), QStringList{"interpretations"});

    // Once stored, neither asking again nor reopening the panel queues a request, so the reading
    // survives open().
    panel.loadInterpretation(item);
    panel.open();
    panel.loadInterpretation(item);
    EXPECT_EQ(general.pending(), 0u);
    EXPECT_EQ(interpretedTexts.size(), 1);
    EXPECT_FALSE(panel.isLoadingInterpretation(item.id()));
    EXPECT_TRUE(network.jobs.empty()) << "no map for a colour";
}

TEST_F(PanelModelInterpretationsTest, NoneIsRememberedUntilTheTextChanges)
{
    const ClipboardItem item = storeText(QStringLiteral("means nothing"));
    PanelModel &panel = model();
    panel.open();
    // The table has no entry for this text, so the answer is no reading; that empty answer is
    // still remembered, and the second ask queues nothing.
    panel.loadInterpretation(item);
    general.runAll();
    panel.loadInterpretation(item);
    EXPECT_EQ(general.pending(), 0u);
    EXPECT_EQ(panel.interpretation(item.id()), std::nullopt);

    // The edit runs on the edits executor; the item is then read back from the repository so that
    // the new text is asked for afresh.
    panel.updateItemText(item, QStringLiteral("means something now"));
    edits.runAll();
    panel.loadInterpretation(*repository.item(item.id()));
    general.runAll();
    EXPECT_EQ(interpretedTexts, (QStringList{"means nothing", "means something now"}));
}

TEST_F(PanelModelInterpretationsTest, AnAnswerForATextThatChangedOrWentIsDropped)
{
    interpretations[QStringLiteral("12:00")] = reading(InterpretationKind::plain());
    interpretations[QStringLiteral("13:00")] = reading(InterpretationKind::plain());
    const ClipboardItem edited = storeText(QStringLiteral("12:00"));
    const ClipboardItem deleted = storeText(QStringLiteral("13:00"));
    PanelModel &panel = model();
    panel.open();

    panel.loadInterpretation(edited);
    // The text changes in the repository while its request waits; after reload the answer for
    // "12:00" no longer matches the card and is not stored.
    repository.updateText(edited.id(), QStringLiteral("12:30")); // edited elsewhere
    panel.reload();
    general.runAll();
    EXPECT_EQ(panel.interpretation(edited.id()), std::nullopt);
    EXPECT_FALSE(panel.isLoadingInterpretation(edited.id()));

    // Deleting the item while its request waits leaves no reading at all once the answer comes.
    panel.loadInterpretation(deleted);
    panel.deleteItem(deleted);
    general.runAll();
    EXPECT_EQ(panel.interpretation(deleted.id()), std::nullopt);
    EXPECT_TRUE(panel.interpretations().isEmpty());
}

TEST_F(PanelModelInterpretationsTest, ACancelledCallerStoresNothingAndIsNoLongerLoading)
{
    interpretations[QStringLiteral("48.8584, 2.2945")] = reading(InterpretationKind::map(48.8584, 2.2945));
    const ClipboardItem item = storeText(QStringLiteral("48.8584, 2.2945"));
    PanelModel &panel = model();
    panel.open();
    // The token stands for the card that asked; cancelling it before the job runs stores nothing
    // and clears the loading flag.
    const CancellationToken card;
    panel.loadInterpretation(item, card);
    card.cancel();
    general.runAll();
    EXPECT_EQ(panel.interpretation(item.id()), std::nullopt);
    EXPECT_FALSE(panel.isLoadingInterpretation(item.id()));

    // Next time the card comes into view it asks again.
    panel.loadInterpretation(item);
    general.runAll();
    // Two asks in total: the cancelled run left nothing behind to reuse.
    EXPECT_EQ(interpretedTexts.size(), 2);
    EXPECT_TRUE(panel.interpretation(item.id()).has_value());
}

TEST_F(PanelModelInterpretationsTest, ARunThatReplacesACancelledOneGetsTheAnswerInFlight)
{
    // A reopen cancels each card's run and starts another while the first
    // answer (and then the map) is still on its way.
    interpretations[QStringLiteral("48.8584, 2.2945")] = reading(InterpretationKind::map(48.8584, 2.2945));
    mapImage = QByteArray("PNG of the map");
    const ClipboardItem item = storeText(QStringLiteral("48.8584, 2.2945"));
    PanelModel &panel = model();
    panel.open();
    // The first run is cancelled at once, and the second asks for the same text while the first
    // job is still queued, so it takes that job's answer instead of asking again.
    CancellationToken first;
    panel.loadInterpretation(item, first);
    first.cancel();
    const CancellationToken second;
    panel.loadInterpretation(item, second);
    general.runAll();
    EXPECT_EQ(interpretedTexts.size(), 1) << "asked once";
    EXPECT_TRUE(panel.interpretation(item.id()).has_value());

    // The third run joins the snapshot already queued for the second, so cancelling the second
    // still delivers the image from one map request.
    const CancellationToken third;
    panel.loadInterpretation(item, third); // the map is on its way
    second.cancel();
    network.runAll();
    EXPECT_EQ(mapRequests.size(), 1u);
    EXPECT_EQ(panel.mapSnapshot(item.id()), QByteArray("PNG of the map"));
    EXPECT_FALSE(panel.isLoadingInterpretation(item.id()));
    EXPECT_FALSE(panel.isLoadingMapSnapshot(item.id()));
}

TEST_F(PanelModelInterpretationsTest, AMapIsAskedForThePointAndNoneIsAskedAgain)
{
    const Interpretation tower = reading(InterpretationKind::map(48.8584, 2.2945));
    interpretations[QStringLiteral("48.8584, 2.2945")] = tower;
    const ClipboardItem item = storeText(QStringLiteral("48.8584, 2.2945"));
    PanelModel &panel = model();
    panel.open();

    panel.loadInterpretation(item);
    general.runAll();
    ASSERT_EQ(network.pending(), 1u) << "snapshots wait on the network: not on the general executor";
    EXPECT_EQ(general.pending(), 0u);
    EXPECT_TRUE(panel.isLoadingMapSnapshot(item.id()));
    network.runAll(); // no image
    EXPECT_FALSE(panel.isLoadingMapSnapshot(item.id()));
    EXPECT_EQ(panel.mapSnapshot(item.id()), std::nullopt);
    ASSERT_EQ(mapRequests.size(), 1u);
    // The request carries the reading's latitude and longitude, followed by the fixed values 0.02,
    // 464 and 180.
    EXPECT_EQ(mapRequests[0], (MapSnapshotRequest{48.8584, 2.2945, 0.02, 464, 180}));

    mapImage = QByteArray("PNG of the map");
    panel.loadInterpretation(item); // the text is known: only the map is asked again
    network.runAll();
    EXPECT_EQ(interpretedTexts.size(), 1);
    EXPECT_EQ(panel.mapSnapshot(item.id()), QByteArray("PNG of the map"));
    // With the image stored, asking again queues nothing, so the total stays at two map requests.
    panel.loadInterpretation(item);
    EXPECT_EQ(network.pending(), 0u);
    EXPECT_EQ(mapRequests.size(), 2u);

    // An image that arrives after the reading changed is dropped.
    panel.discardInterpretation(item.id());
    EXPECT_EQ(panel.mapSnapshot(item.id()), std::nullopt);
    panel.loadInterpretation(item);
    general.runAll();
    ASSERT_EQ(network.pending(), 1u);
    panel.discardInterpretation(item.id());
    network.runAll();
    EXPECT_EQ(panel.mapSnapshot(item.id()), std::nullopt);
    EXPECT_FALSE(panel.isLoadingMapSnapshot(item.id()));
}

TEST_F(PanelModelInterpretationsTest, OnlyTextItemsWithTextAreInterpreted)
{
    // Links, colours, images, files and rich text all get a kind other than text, so none of them
    // is asked about.
    std::vector<ClipboardItem> others{
        storeText(QStringLiteral("https://example.com/page")),
        storeText(QStringLiteral("#FF8800")),
        store(image()),
        store(captured({{QString(PasteboardTypeID::fileURL), "file:///tmp/report.pdf"}})),
        store(captured(
            {{QString(PasteboardTypeID::html), "<b>bold</b>"}, {QString(PasteboardTypeID::plainText), "bold"}})),
    };
    PanelModel &panel = model();
    panel.open();
    for (const ClipboardItem &item : others) {
        EXPECT_NE(item.kind, ContentKind::text);
        panel.loadInterpretation(item);
    }
    // A text item whose textContent was emptied is skipped as well.
    ClipboardItem empty = storeText(QStringLiteral("text"));
    empty.textContent = QString();
    panel.loadInterpretation(empty);
    EXPECT_EQ(general.pending(), 0u);
    EXPECT_TRUE(interpretedTexts.isEmpty());
}

TEST_F(PanelModelInterpretationsTest, DeletingTheFocusedCardClearsTheValueFocusAndAnotherDoesNot)
{
    Interpretation colour = reading(InterpretationKind::color(1, 2, 3, 255));
    interpretations[QStringLiteral("first")] = colour;
    interpretations[QStringLiteral("second")] = colour;
    const ClipboardItem first = storeText(QStringLiteral("first"));
    const ClipboardItem second = storeText(QStringLiteral("second")); // the newest: focused
    PanelModel &panel = model();
    panel.open();
    panel.loadInterpretation(first);
    panel.loadInterpretation(second);
    general.runAll();
    // A step of one from no value focus lands on the focused card's first value, index 0.
    ASSERT_TRUE(panel.moveInterpretationValueFocus(1));

    // Deleting a card that is not focused keeps the value focus on the newest card and drops only
    // the deleted card's reading.
    panel.deleteItem(first);
    EXPECT_EQ(panel.focusedInterpretationValueIndex(), 0);
    EXPECT_EQ(panel.interpretation(first.id()), std::nullopt);

    // Deleting the focused card clears the value focus along with its reading.
    panel.deleteItem(second);
    EXPECT_EQ(panel.focusedInterpretationValueIndex(), std::nullopt);
    EXPECT_TRUE(panel.interpretations().isEmpty());
}

} // namespace
} // namespace quorin
