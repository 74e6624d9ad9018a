#include "Menus/ModelMenu.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(ModelMenu, ShowsTheEntriesAsWrittenWithTheirStatesAndActions)
{
    QStringList chosen;
    MenuEntry off = MenuEntry::item(QStringLiteral("Off"), {});
    off.enabled = false;
    MenuEntry remove = MenuEntry::item(QStringLiteral("Delete"), [&] { chosen << QStringLiteral("delete"); });
    remove.destructive = true;
    const QList<MenuEntry> entries{
        MenuEntry::item(QStringLiteral("R&D"), [&] { chosen << QStringLiteral("r&d"); }),
        MenuEntry::separator(),
        MenuEntry::menu(QStringLiteral("More"),
                        {off, MenuEntry::item(QStringLiteral("Inner"), [&] { chosen << QStringLiteral("inner"); })}),
        remove,
    };
    EXPECT_EQ(describeMenu(entries),
              (QStringList{"R&D", "---", "More >", "  Off (disabled)", "  Inner", "Delete (destructive)"}));

    const ModelMenu menu(entries, QPalette(Qt::white, Qt::black));
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->iconText(), QStringLiteral("R&D")) << "no mnemonic";
    EXPECT_EQ(actions[0]->text(), QStringLiteral("R&&D"));
    EXPECT_TRUE(actions[1]->isSeparator());
    QMenu *more = actions[2]->menu();
    ASSERT_TRUE(more);
    ASSERT_EQ(more->actions().size(), 2);
    EXPECT_FALSE(more->actions()[0]->isEnabled());
    EXPECT_EQ(more->palette().color(QPalette::Window), QColor(Qt::black)) << "the owner's palette";

    actions[0]->trigger();
    more->actions()[1]->trigger();
    actions[3]->trigger();
    EXPECT_EQ(chosen, (QStringList{"r&d", "inner", "delete"}));

    EXPECT_EQ(menu.styleOption(actions[3]).palette.color(QPalette::Active, QPalette::Text),
              ModelMenu::destructiveColor());
    EXPECT_NE(menu.styleOption(actions[0]).palette.color(QPalette::Active, QPalette::Text),
              ModelMenu::destructiveColor());
}

TEST(ModelMenu, SwatchesAndCheckMarksStayOrdinaryActions)
{
    MenuEntry orange = MenuEntry::item(QStringLiteral("Orange"), {});
    orange.swatch = QColor(0xFF, 0x95, 0x00);
    orange.checked = true;
    MenuEntry blue = MenuEntry::item(QStringLiteral("Blue"), {});
    blue.swatch = QColor(0x00, 0x7A, 0xFF);
    EXPECT_EQ(describeMenu({orange, blue}), (QStringList{"Orange (checked)", "Blue"}));

    const ModelMenu plain({MenuEntry::item(QStringLiteral("Plain"), {})}, QPalette());
    const ModelMenu colours({orange, blue}, QPalette());
    const QList<QAction *> actions = colours.actions();
    ASSERT_EQ(actions.size(), 2);
    for (const QAction *action : actions) {
        EXPECT_FALSE(action->icon().isNull()) << "the swatch";
        EXPECT_FALSE(action->isCheckable()) << "the style would frame the icon instead of marking it";
    }
    EXPECT_TRUE(ModelMenu::showsCheckmark(actions[0]));
    EXPECT_FALSE(ModelMenu::showsCheckmark(actions[1]));
    EXPECT_TRUE(plain.actions()[0]->icon().isNull());
    // Room for the mark after the titles.
    EXPECT_GT(colours.minimumWidth(), 0);
    EXPECT_EQ(plain.minimumWidth(), 0);
}

TEST(MenuEntry, FindsAnEntryByItsPathOfTitles)
{
    const QList<MenuEntry> entries{MenuEntry::separator(),
                                   MenuEntry::menu(QStringLiteral("A"), {MenuEntry::item(QStringLiteral("B"), {})})};
    ASSERT_TRUE(findMenuEntry(entries, {"A", "B"}));
    EXPECT_EQ(findMenuEntry(entries, {"A", "B"})->title, QStringLiteral("B"));
    EXPECT_FALSE(findMenuEntry(entries, {"A", "C"}));
    EXPECT_FALSE(findMenuEntry(entries, {}));
}

} // namespace
} // namespace quorin
