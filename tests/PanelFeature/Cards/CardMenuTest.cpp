/*
 * Tests for the card's context menu. The first test renders cardMenu through describeMenu for a
 * table of kinds and states and compares the result line by line. In that format, nesting adds two
 * spaces, a submenu header ends in " >", "---" is a separator, and a suffix marks disabled or
 * destructive entries. A second test checks that the transform entries fire in the order of
 * allTextTransforms. CardMenuActionsTest then triggers entries over the fixture's real PanelModel
 * and checks paste requests, repository changes and the order of callbacks.
 */
#include "PanelFeature/Cards/CardMenu.h"

#include "Menus/ModelMenu.h"
#include "PanelFeature/Model/PanelModel.h"

#include "PanelFeature/Cards/CardItems.h"
#include "PanelFeature/Model/PanelModelFixture.h"

namespace quorin {
namespace {

using namespace quorin::testing;

// Only the values vary. The menu lists one conversion entry per value, in order and with
// duplicates kept, so values Hex, RGB, Hex give three entries under both Paste Conversion and Copy
// Conversion.
Interpretation readingWith(QList<InterpretationValue> values)
{
    return Interpretation{QStringLiteral("test"), 1,           QStringLiteral("Reading"), InterpretationKind::Plain{},
                          std::move(values),      std::nullopt};
}

// Each board gets a new ID, so two boards with the same name are still distinct.
Pinboard board(const QString &name)
{
    return Pinboard(ID<Pinboard>(), name, QStringLiteral("#FF3B30"), 0);
}

// The Color group is added last, and only when `colour` is true. In the table, only
// ContentKind::color sets it; text holding "#FF0000" does not, so the kind decides, not the
// content.
const QStringList transformsOf(bool colour)
{
    QStringList lines{"Paste with Transform >",
                      "  Case >",
                      "    Uppercase",
                      "    Lowercase",
                      "    Title Case",
                      "    camelCase",
                      "    snake_case",
                      "    kebab-case",
                      "  Whitespace >",
                      "    Trim",
                      "    Collapse Whitespace",
                      "    Strip Trailing Newline",
                      "  Encoding >",
                      "    Base64 Encode",
                      "    Base64 Decode",
                      "    URL Encode",
                      "    URL Decode",
                      "  JSON >",
                      "    Pretty",
                      "    Minify",
                      "  Hash >",
                      "    MD5",
                      "    SHA-1",
                      "    SHA-256"};
    if (colour)
        lines << "  Color >" << QString::fromUtf8("    → Hex") << QString::fromUtf8("    → RGB")
              << QString::fromUtf8("    → HSL");
    return lines;
}

QStringList pinboardGroup(const QStringList &boards, bool onPinboardTab)
{
    // The expected menu tail. The Add to Pinboard submenu shows a disabled placeholder when there
    // are no boards, lists the boards in their given order and ends with New Pinboard. Remove
    // appears only on a pinboard tab, and Delete is always last.
    QStringList lines{"---", "Add to Pinboard >"};
    if (boards.isEmpty())
        lines << "  No Existing Pinboards (disabled)";
    for (const QString &name : boards)
        lines << "  " + name;
    lines << "  ---" << QString::fromUtf8("  New Pinboard…");
    if (onPinboardTab)
        lines << "Remove from Pinboard";
    lines << "---"
          << "Delete (destructive)";
    return lines;
}

TEST(CardMenu, ListsTheEntriesForEachKindAndState)
{
    const Pinboard work = board(QStringLiteral("Work"));
    const QList<Pinboard> two{work, board(QStringLiteral("R&D"))};
    const Interpretation three = readingWith({{"Hex", "#FF8800"}, {"RGB", "rgb(255, 136, 0)"}, {"Hex", "#F80"}});
    const QString ellipsis = QString::fromUtf8("…");
    const QString nameSnippet = "Name Snippet" + ellipsis;
    const QString editSnippet = "Edit Snippet" + ellipsis;
    // The defaults describe the common case: no reading, default image options, URL cleaning on,
    // no pinboards, history tab.
    struct Case {
        const char *what;
        CardItem item;
        std::optional<Interpretation> interpretation = std::nullopt;
        ImageConversionOptions options = {};
        bool cleans = true;
        QList<Pinboard> pinboards = {};
        PanelTab tab = PanelTab::history();
        QStringList lines = {};
    };
    // What the table pins down. A reading swaps Paste for Paste/Copy Original. Images get neither
    // transforms nor Edit Snippet, and their optimized entry names the format and size from the
    // options. A link with tracking parameters offers the URL form that cleaning would not give:
    // Paste Original URL when cleaning is on, Paste Clean URL when it is off. A link without text
    // loses Edit Snippet. A name that is empty or only whitespace counts as no name. A real name
    // gives Rename and Clear Snippet Name.
    const std::vector<Case> cases{
        {.what = "text without a reading, history tab, no name",
         .item = CardItem{.kind = ContentKind::text, .textContent = "alpha"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "text with a reading of three values",
         .item = CardItem{.kind = ContentKind::text, .textContent = "orange"},
         .interpretation = three,
         .lines = QStringList{"Show Conversion Details" + ellipsis, "---", "Paste Original", "Copy Original",
                              "Paste Conversion >", "  Hex", "  RGB", "  Hex", "Copy Conversion >", "  Hex", "  RGB",
                              "  Hex", "Paste Original as Plain Text"}
                  + transformsOf(false) + QStringList{"---", nameSnippet, editSnippet, "Preview"}
                  + pinboardGroup({}, false)},
        {.what = "a reading with no values",
         .item = CardItem{.kind = ContentKind::text, .textContent = "x"},
         .interpretation = readingWith({}),
         .lines = QStringList{"Show Conversion Details" + ellipsis, "---", "Paste Original", "Copy Original",
                              "Paste Original as Plain Text"}
                  + transformsOf(false) + QStringList{"---", nameSnippet, editSnippet, "Preview"}
                  + pinboardGroup({}, false)},
        {.what = "image, PNG small",
         .item = CardItem{.kind = ContentKind::image},
         .options = ImageConversionOptions{ImageOutputFormat::png, ImageSizePreset::small, 0.85},
         .lines = QStringList{"Paste", "Copy Original", "---", "Copy Optimized Image (PNG, Small)",
                              "Copy Image As" + ellipsis, "Paste Original as Plain Text", "---", nameSnippet, "Preview"}
                  + pinboardGroup({}, false)},
        {.what = "image, HEIC original, two pinboards, on a pinboard tab",
         .item = CardItem{.kind = ContentKind::image},
         .options = ImageConversionOptions{ImageOutputFormat::heic, ImageSizePreset::original, 0.5},
         .pinboards = two,
         .tab = PanelTab::pinboard(work.id()),
         .lines = QStringList{"Paste", "Copy Original", "---", "Copy Optimized Image (HEIC, Original)",
                              "Copy Image As" + ellipsis, "Paste Original as Plain Text", "---", nameSnippet, "Preview"}
                  + pinboardGroup({"Work", "R&D"}, true)},
        {.what = "file",
         .item = CardItem{.kind = ContentKind::file, .textContent = "file:///tmp/a"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text", "---", nameSnippet, "Preview"}
                  + pinboardGroup({}, false)},
        {.what = "link with tracking parameters, cleaning by default",
         .item = CardItem{.kind = ContentKind::link, .textContent = "http://localhost/a?utm_source=x"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text", "Paste Original URL"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "link with tracking parameters, not cleaning",
         .item = CardItem{.kind = ContentKind::link, .textContent = "http://localhost/a?utm_source=x"},
         .cleans = false,
         .lines = QStringList{"Paste", "Paste Original as Plain Text", "Paste Clean URL"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "link without parameters",
         .item = CardItem{.kind = ContentKind::link, .textContent = "http://localhost/a"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "link without text",
         .item = CardItem{.kind = ContentKind::link},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "named colour",
         .item = CardItem{.kind = ContentKind::color, .name = "Brand", .textContent = "#FF0000"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(true)
                  + QStringList{"---", "Rename Snippet" + ellipsis, editSnippet, "Preview", "Clear Snippet Name"}
                  + pinboardGroup({}, false)},
        {.what = "text holding a colour value",
         .item = CardItem{.kind = ContentKind::text, .textContent = "#FF0000"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "rich text with an empty name",
         .item = CardItem{.kind = ContentKind::richText, .name = "", .textContent = "styled"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
        {.what = "text whose name is only spaces",
         .item = CardItem{.kind = ContentKind::text, .name = " \t\n ", .textContent = "plain"},
         .lines = QStringList{"Paste", "Paste Original as Plain Text"} + transformsOf(false)
                  + QStringList{"---", nameSnippet, editSnippet, "Preview"} + pinboardGroup({}, false)},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        const CardMenuState state{row.item, row.interpretation, row.options, row.cleans, row.pinboards, row.tab};
        // The actions are empty because describeMenu reads only labels here; nothing is triggered.
        EXPECT_EQ(describeMenu(cardMenu(state, {})), row.lines);
    }
}

TEST(CardMenu, TheTransformTableRunsThroughEveryTransformInOrder)
{
    std::vector<TextTransform> chosen;
    // ContentKind::color is used so the Color group is present and every transform is reached.
    const QList<MenuEntry> groups =
        transformMenu(ContentKind::color, [&](TextTransform transform) { chosen.push_back(transform); });
    for (const MenuEntry &group : groups) {
        for (const MenuEntry &entry : group.submenu) {
            EXPECT_FALSE(entry.isSeparator());
            entry.action();
        }
    }
    // The submenus, flattened in order, must match allTextTransforms exactly, with no entry
    // skipped or repeated.
    EXPECT_EQ(chosen, std::vector<TextTransform>(allTextTransforms.begin(), allTextTransforms.end()));
}

// Every entry, triggered over the real model.
class CardMenuActionsTest : public PanelModelTest {
protected:
    // Each callback appends a line to `calls`, so tests can check which callbacks ran and in what
    // order.
    QList<MenuEntry> menuFor(const ClipboardItem &item)
    {
        CardMenuActions actions{
            .model = &model(),
            .onShowInterpretationDetails = [this](const ClipboardItem &i) { record("details", i); },
            .onEditSnippet = [this](const ClipboardItem &i) { record("edit", i); },
            .onQuickLook = [this](const ClipboardItem &i) { record("preview", i); },
            .onInlineEditorChanged = [this](bool open) { calls << QStringLiteral("editor %1").arg(open); },
            .prepareNaming = [this](const ClipboardItem &i) { record("naming", i); },
            .prepareNewPinboard = [this](const ClipboardItem &i) { record("new pinboard", i); },
        };
        // The state is read from the model each time, so the menu reflects the tab, pinboards and
        // settings current when each entry is triggered.
        return cardMenu(CardMenuState::of(model(), item), actions);
    }

    // The path holds one label per menu level. Because this helper returns void, a failed ASSERT
    // ends only the helper; the test goes on. deliver() afterwards lets the entry's effects reach
    // the model.
    void trigger(const ClipboardItem &item, const QStringList &path)
    {
        const QList<MenuEntry> menu = menuFor(item);
        const MenuEntry *entry = findMenuEntry(menu, path);
        ASSERT_TRUE(entry) << path.join(" > ").toStdString();
        ASSERT_TRUE(entry->action);
        entry->action();
        deliver();
    }

    void record(const char *what, const ClipboardItem &item)
    {
        // An item without text content is recorded as its label followed by a space.
        calls << QString::fromLatin1(what) + u' ' + item.textContent.value_or(QString());
    }

    // The search jobs run between two deliveries, so their results have reached the model before
    // any menu is built from it.
    void openModel()
    {
        model().open();
        deliver();
        search.runAll();
        deliver();
    }
};

TEST_F(CardMenuActionsTest, PasteAndCopyEntriesRecordTheirRequests)
{
    // The fixture looks up readings by item text, so only the "orange" item gets a reading.
    interpretations[QStringLiteral("orange")] = readingWith({{"Hex", "#FF8800"}, {"Hex", "#F80"}});
    const ClipboardItem link = storeText(QStringLiteral("http://localhost/a?utm_source=x&id=1"));
    const ClipboardItem orange = storeText(QStringLiteral("orange"));
    openModel();
    model().loadInterpretation(orange);
    // The reading must be loaded before menuFor builds the menu; without it the conversion entries
    // would be missing.
    general.runAll();

    struct Case {
        ClipboardItem item;
        QStringList path;
        std::function<void(const PasteRequest &)> check;
    };
    // With cleaning off, the link's menu offers Paste Clean URL, which requests
    // URLCleaningMode::clean.
    cleanTracking = false;
    const std::vector<Case> cases{
        {orange, {"Paste Original"}, [](const PasteRequest &r) { EXPECT_EQ(r.mode, PasteMode::directPaste); }},
        {orange, {"Copy Original"}, [](const PasteRequest &r) { EXPECT_EQ(r.mode, PasteMode::copyOnly); }},
        {orange,
         {"Paste Conversion", "Hex"},
         [](const PasteRequest &r) { EXPECT_EQ(r.replacementText, QStringLiteral("#FF8800")); }},
        {orange,
         {"Copy Conversion", "Hex"},
         [](const PasteRequest &r) {
             EXPECT_EQ(r.replacementText, QStringLiteral("#FF8800"));
             EXPECT_EQ(r.mode, PasteMode::copyOnly);
         }},
        {orange, {"Paste Original as Plain Text"}, [](const PasteRequest &r) { EXPECT_TRUE(r.plainTextOnly); }},
        {link, {"Paste Clean URL"}, [](const PasteRequest &r) { EXPECT_EQ(r.urlCleaning, URLCleaningMode::clean); }},
        {link,
         {"Paste with Transform", "Case", "Uppercase"},
         [&](const PasteRequest &r) {
             EXPECT_EQ(r.transform, TextTransform::uppercase);
             EXPECT_TRUE(r.plainTextOnly);
             EXPECT_EQ(r.itemID, link.id()) << "the card's item, not the focused one";
         }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.path.join(" > ").toStdString());
        // Clearing before each trigger makes the size check prove that each entry sends exactly
        // one request.
        pasteRequests.clear();
        trigger(row.item, row.path);
        ASSERT_EQ(pasteRequests.size(), 1u);
        EXPECT_EQ(pasteRequests.back().itemID, row.item.id());
        row.check(pasteRequests.back());
    }

    // With cleaning on, the same link offers Paste Original URL instead, which must request
    // preserveOriginal.
    cleanTracking = true;
    pasteRequests.clear();
    trigger(link, {"Paste Original URL"});
    ASSERT_EQ(pasteRequests.size(), 1u);
    EXPECT_EQ(pasteRequests.back().urlCleaning, URLCleaningMode::preserveOriginal);
}

TEST_F(CardMenuActionsTest, SnippetPinboardAndDeleteEntriesChangeTheHistory)
{
    const ClipboardItem doomed = storeText(QStringLiteral("doomed"));
    const ClipboardItem kept = storeText(QStringLiteral("kept"));
    const Pinboard lab = repository.createPinboard(QStringLiteral("R&D"), QStringLiteral("#FF9500"));
    openModel();

    // The entry is triggered twice, and the single resulting entry shows that adding a duplicate
    // is ignored.
    trigger(kept, {"Add to Pinboard", "R&D"});
    trigger(kept, {"Add to Pinboard", "R&D"});
    edits.runAll();
    EXPECT_EQ(texts(repository.items(lab.id())), QStringList{"kept"}) << "one entry";

    // The rename goes straight to the repository, and the item is fetched again so the menu sees
    // the name and offers Clear Snippet Name.
    repository.renameItem(kept.id(), QStringLiteral("Note"));
    const ClipboardItem named = storedItem(kept.id());
    trigger(named, {"Clear Snippet Name"});
    edits.runAll();
    EXPECT_EQ(storedItem(kept.id()).name, std::nullopt);

    // Remove from Pinboard is offered only while that pinboard's tab is selected.
    model().selectTab(PanelTab::pinboard(lab.id()));
    deliver();
    trigger(kept, {"Remove from Pinboard"});
    edits.runAll();
    EXPECT_TRUE(repository.items(lab.id()).isEmpty());

    // The path gives the bare label; describeMenu prints "Delete (destructive)", but the suffix is
    // not part of what the lookup matches.
    trigger(doomed, {"Delete"});
    edits.runAll();
    EXPECT_FALSE(repository.item(doomed.id()).has_value());

    // The pinboard's name is shown as written.
    const ModelMenu menu(menuFor(kept), QPalette());
    QStringList shown;
    for (QAction *action : menu.actions())
        if (QMenu *submenu = action->menu(); submenu && action->iconText() == QStringLiteral("Add to Pinboard"))
            for (QAction *entry : submenu->actions())
                shown << entry->iconText();
    EXPECT_TRUE(shown.contains(QStringLiteral("R&D"))) << shown.join(", ").toStdString();
}

TEST_F(CardMenuActionsTest, CallbackAndPopoverEntriesRunInOrder)
{
    interpretations[QStringLiteral("orange")] = readingWith({{"Hex", "#FF8800"}});
    const ClipboardItem orange = storeText(QStringLiteral("orange"));
    const ClipboardItem picture = store(image());
    openModel();
    model().loadInterpretation(orange);
    general.runAll();
    const QString ellipsis = QString::fromUtf8("…");

    trigger(orange, {"Show Conversion Details" + ellipsis});
    trigger(orange, {"Edit Snippet" + ellipsis});
    trigger(orange, {"Preview"});
    trigger(orange, {"Name Snippet" + ellipsis});
    trigger(orange, {"Add to Pinboard", "New Pinboard" + ellipsis});
    // Naming and New Pinboard each run their prepare callback first and then report the inline
    // editor opening ("editor 1").
    EXPECT_EQ(takeCalls(), (QStringList{"details orange", "edit orange", "preview orange", "naming orange", "editor 1",
                                        "new pinboard orange", "editor 1"}));

    QObject::connect(&model(), &PanelModel::imageConversionTargetIDChanged, &model(),
                     [this] { calls << QStringLiteral("target"); });
    // The editor flag must be reported before the model signals the new conversion target.
    trigger(picture, {"Copy Image As" + ellipsis});
    EXPECT_EQ(takeCalls(), (QStringList{"editor 1", "target"}));
    EXPECT_EQ(model().imageConversionTargetID(), picture.id());
    // The target is dismissed and the records are taken so the next trigger starts from a clean
    // state.
    model().dismissImageConversion();
    takeCalls();
    // The label's format and size come from the image options the model holds.
    trigger(picture, {"Copy Optimized Image (PNG, Medium)"});
    EXPECT_EQ(takeCalls().value(0), QStringLiteral("editor 1")) << "the flag before the model";
    // The conversion runs on the general queue, so it has to be run before its result can be
    // counted.
    general.runAll();
    EXPECT_EQ(converted.size(), 1u) << "converted with the saved options";
}

} // namespace
} // namespace quorin
