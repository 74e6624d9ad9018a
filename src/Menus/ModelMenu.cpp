/*
 * Turns MenuEntry lists into QMenu actions and submenus, storing each action's destructive and
 * checked flags as dynamic properties on its QAction. initStyleOption reads the first to recolour
 * text, and paintEvent reads the second to draw check marks over what the style painted. m_marks,
 * set while adding, decides both the extra width and whether paintEvent draws at all.
 */
#include "Menus/ModelMenu.h"

#include "SymbolIcons/SymbolIcons.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace quorin {

namespace {

// Marks the actions of destructive and checked entries.
constexpr const char *destructiveProperty = "quorinDestructive";
constexpr const char *checkedProperty = "quorinChecked";

constexpr int swatchEdge = 10;
constexpr int markEdge = 12;
constexpr int markMargin = 10;

// A circle of `edge` in the middle of a small icon's box.
QIcon swatchIcon(const QColor &color, int box, qreal ratio)
{
    // The pixmap has box × ratio device pixels (32×32 for a 16-pixel box at ratio 2), while
    // drawing stays in logical units, so the 10-pixel circle starts at (3, 3).
    QPixmap pixmap(QSize(box, box) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF((box - swatchEdge) / 2.0, (box - swatchEdge) / 2.0, swatchEdge, swatchEdge));
    return QIcon(pixmap);
}

} // namespace

ModelMenu::ModelMenu(const QList<MenuEntry> &entries, const QPalette &palette, QWidget *parent) : QMenu(parent)
{
    setPalette(palette);
    add(entries, palette);
    // sizeHint is read after every action is added; the 22 extra pixels (mark plus margin) keep
    // titles clear of the mark.
    if (m_marks)
        setMinimumWidth(sizeHint().width() + markEdge + markMargin);
}

bool ModelMenu::showsCheckmark(const QAction *action)
{
    return action && action->property(checkedProperty).toBool();
}

void ModelMenu::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
    if (!m_marks)
        return;
    QPainter painter(this);
    for (QAction *action : actions()) {
        if (!showsCheckmark(action))
            continue;
        const QRect item = actionGeometry(action);
        const QStyleOptionMenuItem option = styleOption(action);
        const bool highlighted = activeAction() == action;
        // The colour comes from styleOption, so a destructive entry's mark is red too, and a
        // highlighted one uses the highlighted text role.
        const QColor color = option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
        const QPixmap mark = SymbolIcons::pixmap(u"checkmark", markEdge, color, devicePixelRatioF());
        // right() is the item's last pixel, hence the + 1: the mark ends markMargin pixels inside
        // the item, centred vertically.
        painter.drawPixmap(QPointF(item.right() - markMargin - markEdge + 1, item.center().y() - markEdge / 2.0 + 0.5),
                           mark);
    }
}

QColor ModelMenu::destructiveColor()
{
    return QColor(255, 69, 58);
}

QString ModelMenu::actionText(const QString &title)
{
    QString text = title;
    // Doubling each "&" makes QMenu show it literally rather than as a mnemonic: "R&D" becomes
    // "R&&D".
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
            // Parented to this menu, so it is destroyed along with it; of a submenu entry's flags
            // only enabled is applied.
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
            action->setProperty(checkedProperty, entry.checked);
            if (entry.swatch.isValid()) {
                const int box = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
                action->setIcon(swatchIcon(entry.swatch, box, devicePixelRatioF()));
            }
            // The flag covers only this menu's own actions; each submenu keeps its own.
            m_marks = m_marks || entry.checked || entry.swatch.isValid();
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
        // Only Active and Inactive are recoloured, so a disabled destructive entry keeps the
        // greyed text of the Disabled group.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role :
                 {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
                option->palette.setColor(group, role, destructiveColor());
    }
}

} // namespace quorin
