/*
 * Tests ConversionDetailPresentation::make and the selection and notification rules of
 * ConversionDetailModel. Two helpers build the inputs: a ClipboardItem whose kind, text, preview
 * and title vary, and an Interpretation with a fixed headline and notice. The presentation tests
 * check the derived title, source description, original-text fallback, result count wording and
 * the list of values shown. The model tests drive the selection through moveSelection and
 * setSelectedValueIndex, and count signals with QSignalSpy. They cover clamping, moves that change
 * nothing, extreme deltas, and setters that emit nothing when the value is equal.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailModel.h"
#include "Persistence/RepositoryFixture.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <climits>

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Only kind, title, preview and text vary. Every other optional slot is nullopt, the sizes are
// zero and both timestamps share one fixed date.
ClipboardItem itemOf(ContentKind kind, std::optional<QString> text, std::optional<QString> preview,
                     std::optional<QString> title)
{
    // A fixed date makes items built by separate calls compare equal, which the equal-write test
    // depends on.
    const QDateTime date(QDate(2024, 3, 7), QTime(12, 0), Qt::UTC);
    return ClipboardItem(ID<ClipboardItem>(), QStringLiteral("hash"), kind, std::move(title), std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(preview),
                         std::move(text), 0, 0, std::nullopt, date, date, 1);
}

// The default Plain kind lets the given values reach the presentation as they are; a Timestamp
// kind replaces them.
Interpretation reading(QList<InterpretationValue> values, InterpretationKind kind = InterpretationKind::Plain{})
{
    return Interpretation{
        .sourceFormat = QStringLiteral("color"),
        .confidence = 1,
        .headline = QStringLiteral("Orange"),
        .kind = std::move(kind),
        .values = std::move(values),
        .notice = QStringLiteral("Approximate"),
    };
}

// Three distinct values, so the model tests can tell by equality which one is selected.
const InterpretationValue hex{QStringLiteral("Hex"), QStringLiteral("#FF8800")};
const InterpretationValue rgb{QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")};
const InterpretationValue hsl{QStringLiteral("HSL"), QStringLiteral("hsl(32, 100%, 50%)")};

TEST(ConversionDetailPresentation, IsMadeFromTheItemAndItsReading)
{
    const ConversionDetailPresentation page = ConversionDetailPresentation::make(
        itemOf(ContentKind::color, QStringLiteral(" #FF8800 "), QStringLiteral("p"), QStringLiteral("t")),
        reading({hex, rgb}));
    EXPECT_EQ(page.title, QStringLiteral("Color Details"));
    EXPECT_EQ(page.sourceDescription, QStringLiteral("Interpreted from Color"));
    EXPECT_EQ(page.originalText, QStringLiteral(" #FF8800 ")) << "untrimmed";
    EXPECT_EQ(page.headline, QStringLiteral("Orange"));
    EXPECT_EQ(page.values, (QList<InterpretationValue>{hex, rgb}));
    EXPECT_EQ(page.resultCountText, QStringLiteral("2 results"));
    EXPECT_EQ(page.notice, QStringLiteral("Approximate"));

    const struct {
        ContentKind kind;
        const char *source;
    } kinds[] = {{ContentKind::text, "Text"}, {ContentKind::richText, "Rich Text"}, {ContentKind::image, "Image"},
                 {ContentKind::link, "Link"}, {ContentKind::file, "File"},          {ContentKind::color, "Color"}};
    // Each listed ContentKind must map to its display name after "Interpreted from ", even when
    // the item has no text.
    for (const auto &k : kinds) {
        EXPECT_EQ(ConversionDetailPresentation::make(itemOf(k.kind, {}, {}, {}), reading({})).sourceDescription,
                  QStringLiteral("Interpreted from ") + QLatin1String(k.source));
    }

    // The original text falls back to the preview, then the title.
    const auto original = [](std::optional<QString> text, std::optional<QString> preview,
                             std::optional<QString> title) {
        return ConversionDetailPresentation::make(itemOf(ContentKind::text, text, preview, title), reading({}))
            .originalText;
    };
    // With no text the preview is used; with neither, the title; with none of the three, an empty
    // QString.
    EXPECT_EQ(original(std::nullopt, QStringLiteral("preview"), QStringLiteral("title")), QStringLiteral("preview"));
    EXPECT_EQ(original(std::nullopt, std::nullopt, QStringLiteral("title")), QStringLiteral("title"));
    EXPECT_EQ(original(std::nullopt, std::nullopt, std::nullopt), QString());

    // Counts, and the actionable values rather than the raw ones.
    const ClipboardItem item = itemOf(ContentKind::text, QStringLiteral("x"), {}, {});
    EXPECT_EQ(ConversionDetailPresentation::make(item, reading({})).resultCountText, QStringLiteral("0 results"));
    EXPECT_EQ(ConversionDetailPresentation::make(item, reading({hex})).resultCountText, QStringLiteral("1 result"));
    // Twelve copies check the plural past a single digit: only exactly one value gives the
    // singular "1 result".
    QList<InterpretationValue> twelve(12, hex);
    EXPECT_EQ(ConversionDetailPresentation::make(item, reading(twelve)).resultCountText, QStringLiteral("12 results"));
    // The Timestamp kind is given hex and rgb, yet the page holds only one ISO entry built from
    // the timestamp's string, so make takes the actionable values from the kind.
    const ConversionDetailPresentation instant = ConversionDetailPresentation::make(
        item, reading({hex, rgb},
                      InterpretationKind::Timestamp{0, QStringLiteral("1970-01-01T00:00:00Z"), QStringLiteral("old")}));
    EXPECT_EQ(instant.values,
              (QList<InterpretationValue>{{QStringLiteral("ISO"), QStringLiteral("1970-01-01T00:00:00Z")}}));
}

TEST(ConversionDetailModel, TheSelectionMovesWithinTheValues)
{
    ConversionDetailModel model;
    // Before any presentation there are no rows, so a move leaves the selection empty.
    model.moveSelection(1);
    EXPECT_FALSE(model.selectedValueIndex()) << "no presentation";

    const ClipboardItem item = itemOf(ContentKind::text, QStringLiteral("x"), {}, {});
    model.setPresentation(ConversionDetailPresentation::make(item, reading({hex, rgb, hsl})));
    // Setting a presentation selects nothing by itself.
    EXPECT_FALSE(model.selectedValue());
    model.moveSelection(+1);
    EXPECT_EQ(model.selectedValueIndex(), 1) << "from the first row when none is selected";
    model.setSelectedValueIndex(std::nullopt);
    // A move from no selection starts at row 0: 0 - 1 clamps to 0.
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedValueIndex(), 0);
    // Row 0 is the lower bound, so another -1 stays at 0.
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedValueIndex(), 0);
    model.setSelectedValueIndex(2);
    EXPECT_EQ(model.selectedValue(), hsl);
    QSignalSpy moved(&model, &ConversionDetailModel::selectedValueIndexChanged);
    // From the last row (2 of 3), +1 clamps back to 2; the index is unchanged, so no signal fires.
    model.moveSelection(+1);
    EXPECT_EQ(model.selectedValueIndex(), 2);
    EXPECT_EQ(moved.count(), 0) << "no change, no notification";
    // With three values, index 3 is one past the end, so selectedValue yields nothing.
    model.setSelectedValueIndex(3);
    EXPECT_FALSE(model.selectedValue()) << "an index equal to the count";

    // One value: nowhere to go. None: nothing moves.
    model.setPresentation(ConversionDetailPresentation::make(item, reading({hex})));
    // With a single value, every move clamps back to 0 and emits nothing.
    model.setSelectedValueIndex(0);
    moved.clear();
    model.moveSelection(+1);
    model.moveSelection(-1);
    EXPECT_EQ(moved.count(), 0);
    // With no values, a move from no selection has no row to land on.
    model.setPresentation(ConversionDetailPresentation::make(item, reading({})));
    model.setSelectedValueIndex(std::nullopt);
    model.moveSelection(+1);
    EXPECT_FALSE(model.selectedValueIndex());
    EXPECT_FALSE(model.selectedValue());
}

TEST(ConversionDetailModel, OnlyARealMoveTellsThatTheSelectionMovedAndNoDeltaOverflows)
{
    ConversionDetailModel model;
    const ClipboardItem item = itemOf(ContentKind::text, QStringLiteral("x"), {}, {});
    model.setPresentation(ConversionDetailPresentation::make(item, reading({hex, rgb, hsl})));
    QSignalSpy moved(&model, &ConversionDetailModel::selectionMoved);
    QSignalSpy changed(&model, &ConversionDetailModel::selectedValueIndexChanged);

    // Writing the index emits selectedValueIndexChanged but never selectionMoved.
    model.setSelectedValueIndex(1);
    EXPECT_EQ(moved.count(), 0) << "a write is no move";
    EXPECT_EQ(changed.count(), 1);
    // From row 1, adding INT_MAX must not overflow: the result clamps to the last row, 2.
    model.moveSelection(INT_MAX);
    EXPECT_EQ(model.selectedValueIndex(), 2);
    EXPECT_EQ(moved.count(), 1);
    model.moveSelection(INT_MAX);
    EXPECT_EQ(moved.count(), 1) << "nothing changed";
    // INT_MIN likewise clamps to row 0 without underflow.
    model.moveSelection(INT_MIN);
    EXPECT_EQ(model.selectedValueIndex(), 0);
    EXPECT_EQ(moved.count(), 2);
    model.setSelectedValueIndex(std::nullopt);
    // Starting from no selection counts as row 0, and INT_MIN clamps there; going from none to 0
    // is still a real move.
    model.moveSelection(INT_MIN);
    EXPECT_EQ(model.selectedValueIndex(), 0) << "from no selection to the first row";
    EXPECT_EQ(moved.count(), 3);
    // Change count traced: write 1 (1), move to 2 (2), move to 0 (3), write none (4), move to 0
    // (5).
    EXPECT_EQ(changed.count(), 5);
}

TEST(ConversionDetailModel, EqualWritesNotifyNobody)
{
    ConversionDetailModel model;
    const ClipboardItem item = itemOf(ContentKind::text, QStringLiteral("x"), {}, {});
    const ConversionDetailPresentation page = ConversionDetailPresentation::make(item, reading({hex}));
    QSignalSpy presentation(&model, &ConversionDetailModel::presentationChanged);
    QSignalSpy snapshot(&model, &ConversionDetailModel::mapSnapshotChanged);
    model.setPresentation(page);
    // A presentation made again from the same item and reading compares equal, so it is not
    // announced again.
    model.setPresentation(ConversionDetailPresentation::make(item, reading({hex})));
    model.setMapSnapshot(QByteArray("png"));
    // A snapshot with the same bytes counts as equal; only different bytes notify.
    model.setMapSnapshot(QByteArray("png"));
    EXPECT_EQ(presentation.count(), 1);
    EXPECT_EQ(snapshot.count(), 1);
    model.setMapSnapshot(QByteArray("other"));
    EXPECT_EQ(snapshot.count(), 2);
}

} // namespace
} // namespace quorin
