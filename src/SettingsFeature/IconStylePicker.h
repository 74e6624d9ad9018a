#pragma once

#include "Settings/MenuBarIconStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace quorin {

// Six 30 × 28 buttons, one per tray icon style, each drawing its style as the
// tray does: the selected one white on the brand blue, the others on the card
// fill with a hairline border. Tooltips carry the style titles.
class IconStylePicker : public QWidget {
    Q_OBJECT

public:
    explicit IconStylePicker(QWidget *parent = nullptr);

    MenuBarIconStyle selection() const { return m_selection; }
    void setSelection(MenuBarIconStyle style);
    QAbstractButton *button(MenuBarIconStyle style) const { return m_buttons.at(size_t(style)); }

Q_SIGNALS:
    // A click on a style's button.
    void chosen(MenuBarIconStyle style);

private:
    std::vector<QAbstractButton *> m_buttons;
    MenuBarIconStyle m_selection = MenuBarIconStyle::clipboard;
};

} // namespace quorin
