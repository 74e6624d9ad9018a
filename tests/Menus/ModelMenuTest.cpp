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
