#include "Menus/ModelMenu.h"

#include <QStyleOptionMenuItem>

namespace quorin {

namespace {

// Marks the actions of destructive entries.
constexpr const char *destructiveProperty = "quorinDestructive";

} // namespace

ModelMenu::ModelMenu(const QList<MenuEntry> &entries, const QPalette &palette, QWidget *parent) : QMenu(parent)
{
    setPalette(palette);
    add(entries, palette);
}

QColor ModelMenu::destructiveColor()
{
    return QColor(255, 69, 58);
}

QString ModelMenu::actionText(const QString &title)
{
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void ModelMenu::add(const QList<MenuEntry> &entries, const QPalette &palette)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            auto *submenu = new ModelMenu(entry.submenu, palette, this);
            submenu->setTitle(actionText(entry.title));
            submenu->setEnabled(entry.enabled);
            addMenu(submenu);
            break;
        }
        case MenuEntry::Kind::action: {
            QAction *action = addAction(actionText(entry.title));
            action->setEnabled(entry.enabled);
            action->setProperty(destructiveProperty, entry.destructive);
            if (entry.action)
                connect(action, &QAction::triggered, this, entry.action);
            break;
        }
        }
    }
}

QStyleOptionMenuItem ModelMenu::styleOption(const QAction *action) const
{
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option;
}

void ModelMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (action && action->property(destructiveProperty).toBool()) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role :
                 {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
                option->palette.setColor(group, role, destructiveColor());
    }
}

} // namespace quorin
