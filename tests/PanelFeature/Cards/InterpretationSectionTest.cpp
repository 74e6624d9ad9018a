/*
 * Tests InterpretationSectionScene::layOut, which lays out the interpretation area that replaces a
 * card's content, its free helpers for row limits, labels and tooltips, and the live
 * InterpretationSection inside a ClipCardView. The helpers build an Interpretation of one kind
 * with up to four labelled values, wrap it in an input sized to the card's content area for a
 * layout, and find a control by action and row. Layout tests check element order, per-layout
 * sizes, map and swatch states, the notice symbol and eliding; strip tests check rows, the more
 * button, highlights and label casing. The fixture at the end clicks real buttons and drives
 * accessibility actions, recording each callback by name.
 */
#include "PanelFeature/Cards/InterpretationSection.h"

#include "PanelFeature/Style/PanelTheme.h"

#include "CardFixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include <clocale>

namespace quorin {
namespace {

using namespace quorin::testing;
using Action = SectionControl::Action;

// Values come in a fixed order and first(count) takes a prefix, so count has to stay between 0 and
// 4.
QList<InterpretationValue> valuesOf(int count)
{
    const QList<InterpretationValue> all{{u"Hex"_qs, u"#FF0000"_qs},
                                         {u"RGB"_qs, u"rgb(255, 0, 0)"_qs},
                                         {u"HSL"_qs, u"hsl(0, 100%, 50%)"_qs},
                                         {u"plus-code"_qs, u"9F4MGCH7+2C"_qs}};
    return all.first(count);
}

// Defaults give three values, the headline "Red" and no notice.
Interpretation reading(InterpretationKind kind, QList<InterpretationValue> values = valuesOf(3),
                       QString headline = u"Red"_qs, std::optional<QString> notice = std::nullopt)
{
    return Interpretation{u"color"_qs, 1, std::move(headline), std::move(kind), std::move(values), std::move(notice)};
}

// The size is the frame width by the content height, 256 × 190 for the standard layout, the same
// area the section covers in a card.
InterpretationSectionInput inputOf(Interpretation interpretation, PanelCardLayout layout = PanelCardLayout::standard)
{
    const CardMetrics metrics = CardMetrics::of(layout);
    return InterpretationSectionInput{.layout = layout,
                                      .size = QSizeF(metrics.frame.width(), metrics.contentHeight()),
                                      .interpretation = std::move(interpretation),
                                      .textContent = u"hsl(0, 100%, 50%)"_qs};
}

// The default row of -1 matches controls tied to no row, such as moreConversions and copyOriginal;
// the first match is returned, or null if none.
const SectionControl *controlOf(const InterpretationSectionScene &scene, Action action, qsizetype row = -1)
{
    for (const SectionControl &control : scene.controls) {
        if (control.action == action && control.row == row)
            return &control;
    }
    return nullptr;
}

const InterpretationKind red = InterpretationKind::color(255, 0, 0, 255);
const InterpretationKind berlin = InterpretationKind::map(52.52, 13.405, u"Berlin"_qs);

// Map, colour and timestamp kinds allow one row, key-value and plain two; with the flag set every
// kind allows one.
TEST(InterpretationSectionLayout, TheRowLimitFollowsTheKindAndTheTextSize)
{
    const struct {
        InterpretationKind kind;
        int ordinary;
    } cases[] = {{berlin, 1},
                 {red, 1},
                 {InterpretationKind::timestamp(0, u"1970-01-01T00:00:00Z"_qs, u"long ago"_qs), 1},
                 {InterpretationKind::keyValue({}), 2},
                 {InterpretationKind::plain(), 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(conversionRowLimit(c.kind, false), c.ordinary);
        EXPECT_EQ(conversionRowLimit(c.kind, true), 1);
    }
}

TEST(InterpretationSectionLayout, TheChildrenFollowTheKindInOrder)
{
    // Rows in the element list come as "row.N" (role with a dot); the scene's
    // own parts without one.
    const auto expect = [&](const InterpretationSectionScene &scene, QStringList expected) {
        QStringList parts;
        for (const CardElement &element : scene.elements) {
            // Keeps roles without a dot and roles "row.N" with exactly one dot, dropping sub-parts
            // such as "row.0.label" or "copiedText.caption".
            if (!element.role.contains(u'.') || (element.role.count(u'.') == 1 && element.role.startsWith(u"row.")))
                parts.append(element.role.startsWith(u"row.") ? u"row"_qs : element.role);
        }
        EXPECT_EQ(parts, expected);
    };

    InterpretationSectionScene colour = InterpretationSectionScene::layOut(inputOf(reading(red)));
    // A colour shows one row of three values, so a more button covers the other two.
    expect(colour, {u"headline"_qs, u"copiedText"_qs, u"swatch"_qs, u"row"_qs});
    EXPECT_EQ(colour.rows.size(), 1);
    ASSERT_TRUE(controlOf(colour, Action::moreConversions));
    EXPECT_TRUE(colour.swatch);
    EXPECT_FALSE(colour.map);

    InterpretationSectionScene plain =
        InterpretationSectionScene::layOut(inputOf(reading(InterpretationKind::plain())));
    expect(plain, {u"headline"_qs, u"copiedText"_qs, u"row"_qs, u"row"_qs});
    EXPECT_GT(plain.rows.at(0).rect.top(), plain.find(u"copiedText")->rect.bottom()) << "no picture, no gap";
    // The gap below the copied text is exactly 4, the standard spacing.
    EXPECT_EQ(plain.rows.at(0).rect.top() - plain.find(u"copiedText")->rect.bottom(), 4);

    InterpretationSectionScene bare =
        InterpretationSectionScene::layOut(inputOf(reading(InterpretationKind::plain(), {}, QString())));
    expect(bare, {u"copiedText"_qs});
    EXPECT_EQ(bare.find(u"copiedText")->rect.top(), 8) << "an empty headline leaves no gap";
    EXPECT_EQ(bare.controls.size(), 2) << "the original item's row stays";

    InterpretationSectionScene blanks =
        InterpretationSectionScene::layOut(inputOf(reading(red, valuesOf(1), u"  "_qs, u"Cached"_qs)));
    expect(blanks, {u"headline"_qs, u"copiedText"_qs, u"swatch"_qs, u"row"_qs, u"notice"_qs});
    EXPECT_FALSE(controlOf(blanks, Action::moreConversions)) << "one value, limit one";

    // The original item's row sits at the bottom, whatever came before.
    for (const InterpretationSectionScene *scene : {&colour, &plain, &bare, &blanks}) {
        const SectionControl *copyOriginalButton = controlOf(*scene, Action::copyOriginal);
        ASSERT_TRUE(copyOriginalButton);
        // The bottom sits at the content height less the padding, 190 - 8, and the right edge at
        // the width less the padding, 256 - 10.
        EXPECT_EQ(copyOriginalButton->rect.bottom(), 190 - 8);
        EXPECT_EQ(copyOriginalButton->rect.right(), 256 - 10);
        EXPECT_EQ(copyOriginalButton->toolTip, u"Copy original"_qs);
    }
}

TEST(InterpretationSectionLayout, TheExpandedLayoutUsesItsOwnSizes)
{
    const struct {
        PanelCardLayout layout;
        qreal spacing, paddingX, paddingY, copiedX, copiedY, mapHeight;
    } cases[] = {{PanelCardLayout::standard, 4, 10, 8, 6, 3, 46}, {PanelCardLayout::expanded, 7, 12, 10, 8, 4, 50}};
    for (const auto &c : cases) {
        const InterpretationSectionScene scene =
            InterpretationSectionScene::layOut(inputOf(reading(berlin, valuesOf(1), QString()), c.layout));
        const CardElement *copied = scene.find(u"copiedText");
        ASSERT_TRUE(copied && scene.map);
        EXPECT_EQ(copied->rect.topLeft(), QPointF(c.paddingX, c.paddingY));
        EXPECT_EQ(scene.find(u"copiedText.caption")->rect.left(), c.paddingX + c.copiedX);
        EXPECT_NEAR(scene.find(u"copiedText.caption")->rect.top(), c.paddingY + c.copiedY, 1);
        EXPECT_EQ(scene.map->rect.top() - copied->rect.bottom(), c.spacing);
        EXPECT_EQ(scene.map->rect.height(), c.mapHeight);
        // The map spans the frame width less both paddings, e.g. 256 - 20 = 236.
        EXPECT_EQ(scene.map->rect.width(), CardMetrics::of(c.layout).frame.width() - 2 * c.paddingX);
    }
}

TEST(InterpretationSectionLayout, TheMapShowsItsPictureOrPlaceholderAndTellsItsState)
{
    const QImage picture(16, 8, QImage::Format_ARGB32);
    const struct {
        bool bytes;
        bool decodes;
        bool loading;
        const char *drawn;
        const char *value;
    } cases[] = {
        {true, true, false, "map.picture", "Available"},    {true, true, true, "map.picture", "Loading"},
        {false, false, false, "map.symbol", "Unavailable"}, {false, false, true, "busy", "Loading"},
        {true, false, false, "map.symbol", "Available"},    {true, false, true, "busy", "Loading"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "bytes " << c.bytes << " decodes " << c.decodes << " loading " << c.loading);
        InterpretationSectionInput input = inputOf(reading(berlin));
        input.hasMapSnapshot = c.bytes;
        if (c.decodes)
            input.mapPicture = picture;
        input.isMapSnapshotLoading = c.loading;
        const InterpretationSectionScene scene = InterpretationSectionScene::layOut(input);
        ASSERT_TRUE(scene.map);
        EXPECT_EQ(scene.map->value, QString::fromLatin1(c.value));
        // The spoken name formats both coordinates with six decimals.
        EXPECT_EQ(scene.map->name, u"Map of Berlin, latitude 52.520000, longitude 13.405000"_qs);
        const QString drawn = QString::fromLatin1(c.drawn);
        EXPECT_EQ(scene.has(u"map.picture"), drawn == u"map.picture");
        EXPECT_EQ(scene.has(u"map.placeholder"), drawn != u"map.picture");
        EXPECT_EQ(scene.has(u"map.symbol"), drawn == u"map.symbol");
        EXPECT_EQ(scene.busyIndicator.has_value(), drawn == u"busy");
        if (scene.busyIndicator) {
            EXPECT_EQ(scene.busyIndicator->center(), scene.map->rect.center());
        }
    }
}

TEST(InterpretationSectionLayout, TheSwatchIsTheColourWithItsBorder)
{
    const InterpretationSectionScene opaque = InterpretationSectionScene::layOut(inputOf(reading(red)));
    ASSERT_TRUE(opaque.swatch);
    EXPECT_EQ(opaque.swatch->name, u"Color preview"_qs);
    EXPECT_EQ(opaque.swatch->value, u"Red 255, green 0, blue 0, alpha 255"_qs);
    // The swatch is 48 high and its value spells out all four components.
    EXPECT_EQ(opaque.swatch->rect.height(), 48);
    EXPECT_EQ(opaque.find(u"swatch")->color, QColor(255, 0, 0, 255));

    const InterpretationSectionScene clear =
        InterpretationSectionScene::layOut(inputOf(reading(InterpretationKind::color(10, 20, 30, 0))));
    EXPECT_EQ(clear.find(u"swatch")->color.alpha(), 0);
    const CardElement *border = clear.find(u"swatch.border");
    ASSERT_TRUE(border);
    // A fully transparent colour still gets a 1-wide border at 0.16 white.
    EXPECT_EQ(border->color, PanelTheme::white(0.16));
    EXPECT_EQ(border->lineWidth, 1);
    EXPECT_EQ(clear.swatch->value, u"Red 10, green 20, blue 30, alpha 0"_qs);
}

TEST(InterpretationSectionLayout, TheNoticeSymbolReadsTheOfflinePrefix)
{
    // Only a prefix of "Offline" with a capital O picks the wifi.slash symbol; lowercase, other
    // text and an empty notice all fall back to the clock.
    const std::pair<QString, QString> cases[] = {{u"Offline rates"_qs, u"wifi.slash"_qs},
                                                 {u"offline rates"_qs, u"clock"_qs},
                                                 {u"Cached"_qs, u"clock"_qs},
                                                 {QString(), u"clock"_qs}};
    for (const auto &[notice, symbol] : cases) {
        const InterpretationSectionScene scene =
            InterpretationSectionScene::layOut(inputOf(reading(red, valuesOf(1), u"Red"_qs, notice)));
        const CardElement *drawn = scene.find(u"notice.symbol");
        ASSERT_TRUE(drawn) << "also for an empty notice";
        EXPECT_EQ(drawn->symbol, symbol) << notice.toStdString();
        EXPECT_EQ(scene.find(u"notice")->toolTip, notice);
    }
}

TEST(InterpretationSectionLayout, MapLabelsIgnoreACommaDecimalLocale)
{
    // LOCPATH points the C library at the test build's locale files so the German locale can be
    // loaded.
    qputenv("LOCPATH", QByteArray(QUORIN_TEST_LOCPATH));
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const QLocale previous;
    // Both the C locale and Qt's default locale use a decimal comma here, yet the labels must keep
    // points; both are restored afterwards.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(mapAccessibleLabel(52.52, 13.405, u"Berlin"_qs),
              u"Map of Berlin, latitude 52.520000, longitude 13.405000"_qs);
    EXPECT_EQ(mapAccessibleLabel(52.52, -13.405, std::nullopt), u"Map at latitude 52.520000, longitude -13.405000"_qs);
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, before.c_str());
}

TEST(InterpretationSectionLayout, ALongCopiedTextIsOneLineElidedInTheMiddle)
{
    InterpretationSectionInput input = inputOf(reading(red));
    // 400,000 x's between two short lines make a text far wider than one line.
    input.textContent = u"head\n"_qs + QString(400'000, u'x') + u"\ntail"_qs;
    const InterpretationSectionScene scene = InterpretationSectionScene::layOut(input);
    const CardElement *text = scene.find(u"copiedText.text");
    ASSERT_TRUE(text);
    ASSERT_EQ(text->text.lines.size(), 1);
    const QString shown = text->text.lines.front().text;
    EXPECT_TRUE(shown.startsWith(u"head x")) << "line breaks drawn as spaces";
    EXPECT_TRUE(shown.endsWith(u"x tail"));
    EXPECT_TRUE(shown.contains(u'…'));
    EXPECT_LE(text->rect.right(), scene.find(u"copiedText")->rect.right());
    // The scene keeps the full text as the copied value even though only an elided line is drawn.
    EXPECT_EQ(scene.copiedText.value, *input.textContent);
    EXPECT_EQ(scene.find(u"copiedText")->toolTip.size(), 2001) << "bounded as every tooltip";
}

// ---- the conversion strip ------------------------------------------------------

TEST(ConversionStrip, RowsAndTheMoreButtonFollowTheValuesAndTheLimit)
{
    const struct {
        int values;
        InterpretationKind kind;
        int rows;
        const char *more;
        const char *moreTip;
    } cases[] = {
        {3, red, 1, "+2 more conversions…", "Show all 3 conversion results"},
        {2, red, 1, "+1 more conversions…", "Show all 2 conversion results"},
        {2, InterpretationKind::plain(), 2, nullptr, nullptr},
        {1, InterpretationKind::plain(), 1, nullptr, nullptr},
        {4, InterpretationKind::plain(), 2, "+2 more conversions…", "Show all 4 conversion results"},
        {0, InterpretationKind::plain(), 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.values << " values, " << c.rows << " rows");
        const InterpretationSectionScene scene =
            InterpretationSectionScene::layOut(inputOf(reading(c.kind, valuesOf(c.values))));
        EXPECT_EQ(scene.rows.size(), c.rows);
        for (qsizetype i = 0; i < scene.rows.size(); ++i)
            EXPECT_EQ(scene.rows.at(i).value, valuesOf(c.values).at(i));
        const SectionControl *more = controlOf(scene, Action::moreConversions);
        ASSERT_EQ(more != nullptr, c.more != nullptr);
        if (more) {
            EXPECT_EQ(more->text, QString::fromUtf8(c.more));
            EXPECT_EQ(more->toolTip, QString::fromUtf8(c.moreTip));
            EXPECT_EQ(more->accessibleName, QString::fromUtf8(c.moreTip));
            // The more button sits below the last row.
            EXPECT_GT(more->rect.top(), scene.rows.back().rect.bottom());
        }
    }
}

TEST(ConversionStrip, HighlightsFollowFocusAndTheValueIndex)
{
    const struct {
        bool focused;
        std::optional<qsizetype> index;
        int selectedRow; // -1: none
        bool original;
    } cases[] = {
        {true, std::nullopt, -1, true}, {true, 0, 0, false},   {true, 1, 1, false},
        {true, 2, -1, false},           {false, 0, -1, false}, {false, std::nullopt, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "focused " << c.focused << " index " << c.index.value_or(-1));
        InterpretationSectionInput input = inputOf(reading(InterpretationKind::plain()));
        input.isFocused = c.focused;
        input.focusedInterpretationValueIndex = c.index;
        const InterpretationSectionScene scene = InterpretationSectionScene::layOut(input);
        ASSERT_EQ(scene.rows.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            const bool selected = i == c.selectedRow;
            EXPECT_EQ(scene.rows.at(i).isSelected, selected);
            const QString prefix = u"row."_qs + QString::number(i);
            EXPECT_EQ(scene.has(prefix + u".border"_qs), selected);
            // A selected row is the accent colour at 0.3 alpha with a border; the others are 0.045
            // white.
            QColor expected = selected ? PanelTheme::accent() : PanelTheme::white(0.045);
            if (selected)
                expected.setAlphaF(0.3);
            EXPECT_EQ(scene.find(prefix)->color, expected);
        }
        EXPECT_EQ(controlOf(scene, Action::pasteOriginal)->highlighted, c.original);
    }
}

TEST(ConversionStrip, LabelsAreSpacedAndUpperCasedWhileTooltipsKeepThem)
{
    const InterpretationSectionScene scene = InterpretationSectionScene::layOut(
        inputOf(reading(InterpretationKind::plain(), {{u"plus-code"_qs, u"9F4MGCH7+2C"_qs}})));
    // The shown label turns hyphens into spaces and upper-cases, while tooltips and accessible
    // names keep "plus-code" as given.
    EXPECT_EQ(scene.find(u"row.0.label")->text.lines.front().text, u"PLUS CODE"_qs);
    EXPECT_EQ(controlOf(scene, Action::copyValue, 0)->toolTip, u"Copy plus-code"_qs);
    EXPECT_EQ(controlOf(scene, Action::pasteValue, 0)->toolTip, u"Paste plus-code"_qs);
    EXPECT_EQ(controlOf(scene, Action::pasteValue, 0)->accessibleName, u"Paste plus-code"_qs);
    EXPECT_EQ(scene.rows.front().accessibleName, u"plus-code, 9F4MGCH7+2C"_qs);
    // "ß" upper-cases to "SS", so the result is longer than the input.
    EXPECT_EQ(conversionLabelText(u"straße-nr"_qs), u"STRASSE NR"_qs) << "full case mapping";
}

TEST(ConversionStrip, TheDisplayTakesTwoLinesOnlyWithALineFeed)
{
    const QString long1 = QString(200, u'7');
    const QString twoLines = u"first line\nsecond line\nthird line"_qs;
    const InterpretationSectionScene scene = InterpretationSectionScene::layOut(
        inputOf(reading(InterpretationKind::plain(), {{u"A"_qs, long1}, {u"B"_qs, twoLines}})));
    const CardElement *one = scene.find(u"row.0.display");
    const CardElement *two = scene.find(u"row.1.display");
    ASSERT_TRUE(one && two);
    // A line without a line feed stays on one elided line with the full text as its tooltip; a
    // value with line feeds takes two lines, so its row is taller.
    EXPECT_EQ(one->text.lines.size(), 1);
    EXPECT_TRUE(one->text.elided);
    EXPECT_EQ(two->text.lines.size(), 2);
    EXPECT_EQ(one->toolTip, long1);
    EXPECT_GT(scene.rows.at(1).rect.height(), scene.rows.at(0).rect.height());
}

// The live section in a card, its controls used as the user would.
class ConversionStripControls : public ::testing::Test {
protected:
    // Builds a shown card with three plain values, of which two fit as rows, focused on the given
    // value index; every callback appends its name to calls, so each interaction can be checked
    // for exactly one call.
    std::unique_ptr<ClipCardView> cardWith(qsizetype focusedValue)
    {
        ClipCardInputs inputs =
            cardInputs(CardItem{.textContent = u"hsl(0, 100%, 50%)"_qs, .characterCount = 17}.make());
        inputs.interpretation = reading(InterpretationKind::plain(), valuesOf(3));
        inputs.isFocused = true;
        inputs.focusedInterpretationValueIndex = focusedValue;
        inputs.pasteOriginal = [this] { calls << u"pasteOriginal"_qs; };
        inputs.copyOriginal = [this] { calls << u"copyOriginal"_qs; };
        inputs.pasteValue = [this](const InterpretationValue &v) { calls << u"pasteValue "_qs + v.label; };
        inputs.copyValue = [this](const InterpretationValue &v) { calls << u"copyValue "_qs + v.label; };
        inputs.showInterpretationDetails = [this] { calls << u"details"_qs; };
        auto card = std::make_unique<ClipCardView>(loaders.environment(), inputs);
        card->show();
        return card;
    }

    CardLoaders loaders;
    QStringList calls;
};

TEST_F(ConversionStripControls, EachControlCallsItsOwnActionOnceByClickAndByAccessibility)
{
    const std::unique_ptr<ClipCardView> card = cardWith(1); // the second row is focused
    InterpretationSection *section = card->interpretationSection();
    ASSERT_TRUE(section);
    const QList<SectionButton *> buttons = section->buttons();
    // Buttons come row by row, copy before paste, then details, paste original and copy original.
    const QStringList expected{u"copyValue Hex"_qs, u"pasteValue Hex"_qs, u"copyValue RGB"_qs, u"pasteValue RGB"_qs,
                               u"details"_qs,       u"pasteOriginal"_qs,  u"copyOriginal"_qs};
    ASSERT_EQ(buttons.size(), expected.size());
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(expected.at(i).toStdString());
        EXPECT_EQ(buttons.at(i)->focusPolicy(), Qt::NoFocus);
        calls.clear();
        // A mouse click and the accessible press action must each call exactly the button's own
        // action once; the buttons take no focus.
        QTest::mouseClick(buttons.at(i), Qt::LeftButton, {}, buttons.at(i)->rect().center());
        EXPECT_EQ(calls, QStringList{expected.at(i)});

        calls.clear();
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(buttons.at(i));
        ASSERT_TRUE(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(calls, QStringList{expected.at(i)});
    }

    // The rows' own named actions.
    QAccessibleInterface *sectionAccessible = QAccessible::queryAccessibleInterface(section);
    ASSERT_TRUE(sectionAccessible);
    QList<QAccessibleInterface *> rows;
    for (int i = 0; i < sectionAccessible->childCount(); ++i) {
        QAccessibleInterface *child = sectionAccessible->child(i);
        // Rows are the children with an action interface and exactly two children, their copy and
        // paste buttons.
        if (child && child->actionInterface() && child->childCount() == 2)
            rows.append(child);
    }
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->text(QAccessible::Name), u"Hex, #FF0000"_qs);
    EXPECT_EQ(rows.at(0)->text(QAccessible::Value), QString());
    // Focused index 1 marks only the second row as the selected conversion.
    EXPECT_EQ(rows.at(1)->text(QAccessible::Value), u"Selected conversion"_qs);
    EXPECT_EQ(rows.at(0)->actionInterface()->actionNames(),
              (QStringList{u"Copy conversion"_qs, u"Paste conversion"_qs}));
    calls.clear();
    // Running every named action of both rows gives the four value calls in row order.
    for (QAccessibleInterface *row : rows) {
        for (const QString &action : row->actionInterface()->actionNames())
            row->actionInterface()->doAction(action);
    }
    EXPECT_EQ(calls,
              (QStringList{u"copyValue Hex"_qs, u"pasteValue Hex"_qs, u"copyValue RGB"_qs, u"pasteValue RGB"_qs}));
    EXPECT_EQ(rows.at(0)->child(0)->text(QAccessible::Name), u"Copy Hex"_qs) << "the buttons stay reachable";

    // Tooltips from the data show as they are, not as markup.
    EXPECT_EQ(plainToolTip(u"Copy <b>x</b>"_qs), u"<p style='white-space:pre-wrap'>Copy &lt;b&gt;x&lt;/b&gt;</p>"_qs);
    EXPECT_EQ(plainToolTip(u"Copy Hex"_qs), u"Copy Hex"_qs);

    // The described parts.
    EXPECT_EQ(sectionAccessible->child(0)->text(QAccessible::Name), u"Copied text"_qs);
    EXPECT_EQ(sectionAccessible->child(0)->text(QAccessible::Value), u"hsl(0, 100%, 50%)"_qs);
    // By the button order above, index 5 is the paste original button.
    const SectionButton *original = buttons.at(5);
    EXPECT_EQ(original->accessibleDescription(), u"Pastes the clipboard item, not a converted value"_qs);
}

} // namespace
} // namespace quorin
