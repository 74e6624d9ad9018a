/*
 * Tests the pure model helpers behind the panel's tab strip and filters, each checked as a value
 * or free function with no widgets involved. PanelTab values compare and hash by their case and
 * pinboard identifier. tabChips turns an ordered tab list, the known pinboards and the selected
 * tab into display chips. applySourceFilter narrows clipboard items by source bundle.
 * PinboardPalette exposes one fixed, shared colour list whose first entry is the default.
 */
#include "PanelFeature/Model/TabPresentation.h"
#include "PanelFeature/Model/SourceFilter.h"
#include "Persistence/RepositoryFixture.h"
#include "support/QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::plainText;

// Builds a pinboard whose fourth argument is zero; leaving the identifier out gives a new default
// ID, and passing one lets two pinboards share an ID.
Pinboard pinboard(const QString &name, const QString &colorHex, ID<Pinboard> id = {})
{
    return Pinboard(std::move(id), name, colorHex, 0);
}

TEST(TabPresentationTest, TabsAreEqualByCaseAndPinboard)
{
    // Two default-constructed IDs are unequal, so work and the unnamed ID below give different
    // pinboard tabs.
    const ID<Pinboard> work;
    EXPECT_EQ(PanelTab::history(), PanelTab::history());
    EXPECT_EQ(PanelTab::pinboard(work), PanelTab::pinboard(work));
    EXPECT_NE(PanelTab::pinboard(work), PanelTab::pinboard(ID<Pinboard>()));
    EXPECT_NE(PanelTab::history(), PanelTab::pinboard(work));
    // Three inserts leave two members, so PanelTab's hash has to agree with its equality for the
    // duplicate pinboard tab to collapse.
    const QSet<PanelTab> tabs{PanelTab::history(), PanelTab::pinboard(work), PanelTab::pinboard(work)};
    EXPECT_EQ(tabs.size(), 2);
}

TEST(TabPresentationTest, OneChipPerTabInTabOrder)
{
    const Pinboard work = pinboard("Work", "#FF3B30");
    // twin reuses work's identifier, giving two pinboards with one ID; the chip below takes
    // "Work", the first of them in the list.
    const Pinboard twin = pinboard("Twin", "#007AFF", work.id());
    // No pinboard in the list has this identifier, so its tab stands for a pinboard that is
    // missing.
    const ID<Pinboard> gone;
    const QList<PanelTab> tabs{PanelTab::history(), PanelTab::pinboard(work.id()), PanelTab::pinboard(gone)};

    // No tabs gives no chips, whatever the pinboards and the selection.
    EXPECT_TRUE(tabChips({}, {work, twin}, PanelTab::history()).isEmpty());
    // The first pinboard with the identifier names the chip; a tab without
    // its pinboard has no title and no colour, and can still be selected.
    EXPECT_EQ(tabChips(tabs, {work, twin}, PanelTab::pinboard(gone)),
              (QList<TabChip>{{PanelTab::history(), "Clipboard History", std::nullopt, false},
                              {PanelTab::pinboard(work.id()), "Work", "#FF3B30", false},
                              {PanelTab::pinboard(gone), "", std::nullopt, true}}));
    // A selected tab that is not listed selects no chip.
    const QList<TabChip> none = tabChips(tabs, {work}, PanelTab::pinboard(ID<Pinboard>()));
    EXPECT_TRUE(std::none_of(none.cbegin(), none.cend(), [](const TabChip &chip) { return chip.isSelected; }));

    TabChip selected{PanelTab::history(), "Clipboard History", std::nullopt, true};
    TabChip unselected = selected;
    unselected.isSelected = false;
    EXPECT_NE(selected, unselected);
    // id() depends only on the tab, so a chip keeps its identity when its selection flips, while
    // equality still sees the change.
    EXPECT_EQ(selected.id(), unselected.id());
}

TEST(SourceFilterTest, KeepsOneApplicationOrEveryOther)
{
    const auto item = [](const char *text, std::optional<QString> source) {
        const ClassifiedContent content = plainText(QString::fromLatin1(text));
        return ClipboardItem(ID<ClipboardItem>(), content.contentHash, content.kind, content.title, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, content.preview,
                             content.textContent, content.characterCount, content.byteSize, std::move(source),
                             QDateTime(), QDateTime(), 1);
    };
    // Items with no source sit between those of two bundles, so each filter shows whether
    // source-less items are kept, and every expected list keeps the input order.
    const QList<ClipboardItem> items{item("a1", "org.a"), item("none1", std::nullopt), item("b1", "org.b"),
                                     item("a2", "org.a"), item("none2", std::nullopt)};
    struct Case {
        std::optional<SourceFilter> filter;
        QStringList kept;
    };
    // No filter keeps all items; a bundle keeps only its own; inverted keeps everything else,
    // source-less items included; a null bundle matches the source-less items, and inverted it
    // keeps every sourced one; an unknown bundle keeps nothing.
    const std::vector<Case> cases{
        {std::nullopt, {"a1", "none1", "b1", "a2", "none2"}},
        {SourceFilter{"org.a", false}, {"a1", "a2"}},
        {SourceFilter{"org.a", true}, {"none1", "b1", "none2"}},
        {SourceFilter{std::nullopt, false}, {"none1", "none2"}},
        {SourceFilter{std::nullopt, true}, {"a1", "b1", "a2"}},
        {SourceFilter{"org.unknown", false}, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.filter ? row.filter->sourceBundleID.value_or("<none>").toStdString()
                                      + (row.filter->inverted ? " inverted" : "")
                                : std::string("no filter"));
        EXPECT_EQ(testing::texts(applySourceFilter(items, row.filter)), row.kept);
    }
}

TEST(PinboardPalette, HoldsTheEightColoursInOrderWithRedAsTheDefault)
{
    QStringList names;
    QStringList hexes;
    for (const PinboardPaletteChoice &choice : PinboardPalette::choices()) {
        names << choice.name;
        hexes << choice.hex;
        // Each palette choice is identified by its hex text.
        EXPECT_EQ(choice.id(), choice.hex);
    }
    EXPECT_EQ(names, (QStringList{"Red", "Orange", "Yellow", "Green", "Teal", "Blue", "Purple", "Pink"}));
    EXPECT_EQ(hexes,
              (QStringList{"#FF3B30", "#FF9500", "#FFCC00", "#34C759", "#30B0C7", "#007AFF", "#AF52DE", "#FF2D55"}));
    EXPECT_EQ(PinboardPalette::colors(), hexes);
    // Equal addresses show that colors() returns a reference to one list kept across calls, not a
    // new list per call.
    EXPECT_EQ(&PinboardPalette::colors(), &PinboardPalette::colors()) << "built once";
    // The default is the first entry, "#FF3B30", named Red.
    EXPECT_EQ(PinboardPalette::defaultColor(), PinboardPalette::colors().front());
}

} // namespace
} // namespace quorin
