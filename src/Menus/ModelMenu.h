#pragma once

#include "Menus/MenuEntry.h"

#include <QMenu>
#include <QStyleOptionMenuItem>

namespace quorin {

// A QMenu that shows a list of MenuEntry values: titles exactly as written
// ("R&D" stays "R&D"), disabled entries greyed, destructive ones in red,
// submenus as ModelMenus of their own. Keeps nothing after it closes: a new
// menu is built for each opening. GUI thread.
class ModelMenu final : public QMenu {
    Q_OBJECT

public:
    // Shown with `palette` (the owner's look; popups do not inherit it).
    ModelMenu(const QList<MenuEntry> &entries, const QPalette &palette, QWidget *parent = nullptr);

    // The colour of destructive entries' text.
    static QColor destructiveColor();

    // `title` as a QAction's text that shows it unchanged.
    static QString actionText(const QString &title);

    // How `action` is drawn (its colours).
    QStyleOptionMenuItem styleOption(const QAction *action) const;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    void add(const QList<MenuEntry> &entries, const QPalette &palette);
};

} // namespace quorin
