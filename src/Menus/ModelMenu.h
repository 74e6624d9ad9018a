#pragma once

#include "Menus/MenuEntry.h"

#include <QMenu>
#include <QStyleOptionMenuItem>

namespace quorin {

// A QMenu that shows a list of MenuEntry values: titles exactly as written
// ("R&D" stays "R&D"), disabled entries greyed, destructive ones in red,
// swatches before titles, check marks after them, submenus as ModelMenus of
// their own. Entries stay ordinary actions, so the keys work on them alike.
// Keeps nothing after it closes: a new menu is built for each opening. GUI
// thread.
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
    // Whether the action's entry shows a check mark.
    static bool showsCheckmark(const QAction *action);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    // The check marks, drawn over what the style drew: a checked action
    // with an icon shows no mark of the style's own.
    void paintEvent(QPaintEvent *event) override;

private:
    void add(const QList<MenuEntry> &entries, const QPalette &palette);

    // Room kept at the trailing end for check marks.
    bool m_marks = false;
};

} // namespace quorin
