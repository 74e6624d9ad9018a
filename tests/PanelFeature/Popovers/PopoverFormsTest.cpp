/*
 * Tests the popover forms through their static helpers and, where behaviour depends on input,
 * through a live widget driven by QTest. The snippet naming form enables Clear from the name and
 * the field text. The new pinboard form derives a name from trimmed input. The swatch row lays out
 * fixed-size swatches and reports a click as the chosen hex. The image conversion form formats
 * quality, dimensions and slider positions and enables copying from two flags.
 */
#include "PanelFeature/Popovers/ImageConversionForm.h"
#include "PanelFeature/Popovers/NewPinboardForm.h"
#include "PanelFeature/Popovers/SnippetNamingForm.h"
#include "PanelFeature/Popovers/SwatchRow.h"

#include "support/QtPrinters.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(SnippetNamingForm, ClearIsDisabledOnlyWithoutANameAndWithAnEmptyField)
{
    // An empty name counts as no name, so among the names only "x" enables Clear by itself.
    const std::optional<QString> names[] = {std::nullopt, QString(""), QString("x")};
    for (const std::optional<QString> &name : names) {
        for (const QString &field : {QString(), QStringLiteral("y")}) {
            const bool expected = (name && !name->isEmpty()) || !field.isEmpty();
            EXPECT_EQ(SnippetNamingForm::isClearEnabled(name, field), expected)
                << name.value_or("<none>").toStdString() << " / " << field.toStdString();
        }
    }
    // The button follows typing.
    SnippetNamingForm form(std::nullopt, QString());
    EXPECT_FALSE(form.clearButton()->isEnabled());
    QTest::keyClicks(form.field(), QStringLiteral("a"));
    EXPECT_TRUE(form.clearButton()->isEnabled());
}

TEST(NewPinboardForm, NamesAPinboardByTheTrimmedTextOrPinboard)
{
    // Empty or whitespace-only text falls back to "Pinboard"; otherwise leading and trailing white
    // space, newlines included, is trimmed away.
    EXPECT_EQ(NewPinboardForm::pinboardName(QString()), QStringLiteral("Pinboard"));
    EXPECT_EQ(NewPinboardForm::pinboardName(QStringLiteral("   ")), QStringLiteral("Pinboard"));
    EXPECT_EQ(NewPinboardForm::pinboardName(QStringLiteral("  Work \n")), QStringLiteral("Work"));
}

TEST(SwatchRow, OutlinesExactlyTheChosenColourAndAClickChoosesIt)
{
    SwatchRow row;
    // Eight 22-pixel swatches with seven 8-pixel gaps: 176 + 56 = 232 wide, 22 high.
    EXPECT_EQ(row.sizeHint(), QSize(8 * 22 + 7 * 8, 22));
    row.setChosen(QStringLiteral("#FF3B30"));
    EXPECT_EQ(row.outlinedIndex(), 0);
    // Lower-case hex matches no swatch, so the outline goes away instead of staying on index 0.
    row.setChosen(QStringLiteral("#ff3b30"));
    EXPECT_EQ(row.outlinedIndex(), std::nullopt) << "texts compare exactly";

    QStringList chosen;
    QObject::connect(&row, &SwatchRow::chosenChanged, [&](const QString &hex) { chosen << hex; });
    // Gives the row its hinted size before clicking at positions taken from swatchRect.
    row.resize(row.sizeHint());
    // Swatch 5 is "#007AFF"; one click emits it once and moves the outline to index 5.
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.swatchRect(5).center());
    EXPECT_EQ(chosen, QStringList{"#007AFF"});
    EXPECT_EQ(row.outlinedIndex(), 5);
    // Four pixels right of swatch 5 falls inside the 8-pixel gap, at mid-height 11.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.swatchRect(5).right() + 4, 11));
    EXPECT_EQ(chosen.size(), 1) << "the gap between swatches chooses nothing";
}

TEST(ImageConversionForm, WritesThePercentageTheDimensionsAndTheSliderPosition)
{
    // Quality is rounded to a whole percent and clamped to 10..100: 0.125 is 12.5 and shows as
    // 13%, 0.05 rises to 10%, and 1.3 falls to 100%.
    const std::pair<double, const char *> percentages[] = {{0.85, "85%"},  {0.1, "10%"},  {0.05, "10%"}, {0.125, "13%"},
                                                           {0.625, "63%"}, {1.0, "100%"}, {1.3, "100%"}};
    for (const auto &[quality, text] : percentages)
        EXPECT_EQ(ImageConversionForm::qualityPercentText(quality), QString::fromLatin1(text)) << quality;

    const QLocale before;
    // Under German the numbers still show no group separators; the saved default locale is
    // restored afterwards for later tests.
    QLocale::setDefault(QLocale::German);
    EXPECT_EQ(ImageConversionForm::dimensionsText({12000, 9000}), QString::fromUtf8("12000 × 9000"));
    QLocale::setDefault(before);
    // Presets cap the longer side and never enlarge: 4000x3000 becomes 1280x960 at medium and
    // 640x480 at small, 500x300 stays as it is at large, and 1x5000 at small keeps width 1 with
    // height 640.
    const struct {
        ImageDimensions source;
        ImageSizePreset size;
        ImageDimensions output;
    } scaled[] = {
        {{4000, 3000}, ImageSizePreset::medium, {1280, 960}},    {{4000, 3000}, ImageSizePreset::small, {640, 480}},
        {{4000, 3000}, ImageSizePreset::original, {4000, 3000}}, {{500, 300}, ImageSizePreset::large, {500, 300}},
        {{1, 5000}, ImageSizePreset::small, {1, 640}},
    };
    // Compares the formatted texts of both sizes rather than the sizes themselves.
    for (const auto &row : scaled)
        EXPECT_EQ(ImageConversionForm::dimensionsText(row.source.scaled(row.size)),
                  ImageConversionForm::dimensionsText(row.output));

    // The slider moves in 5% steps clamped to 2..20: 0.85 gives 17, 0.05 rises to 2, and 1.3 falls
    // to 20.
    EXPECT_EQ(ImageConversionForm::sliderPosition(0.05), 2);
    EXPECT_EQ(ImageConversionForm::sliderPosition(0.85), 17);
    EXPECT_EQ(ImageConversionForm::sliderPosition(1.3), 20);

    // Copy is enabled only when the first flag is true and the second is false.
    EXPECT_TRUE(ImageConversionForm::isCopyEnabled(true, false));
    EXPECT_FALSE(ImageConversionForm::isCopyEnabled(true, true));
    EXPECT_FALSE(ImageConversionForm::isCopyEnabled(false, false));
    EXPECT_FALSE(ImageConversionForm::isCopyEnabled(false, true));
}

} // namespace
} // namespace quorin
