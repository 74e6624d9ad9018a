/*
 * Draws a row of checkable buttons, one per tray icon style, each painting that style's tray icon
 * itself. The picker keeps the selection in m_selection and checks exactly one button through
 * setSelection. A click updates the selection and emits chosen, while a call to setSelection from
 * outside emits nothing, so a caller syncing it from settings does not loop.
 */
#include "SettingsFeature/IconStylePicker.h"

#include "SettingsFeature/SettingsBranding.h"
#include "SymbolIcons/StatusIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

class StyleButton : public QAbstractButton {
public:
    StyleButton(MenuBarIconStyle style, QWidget *parent) : QAbstractButton(parent), m_style(style)
    {
        setFixedSize(30, 28);
        setCheckable(true);
        setToolTip(title(style));
        setAccessibleName(title(style));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(shape, 8, 8);
        painter.fillPath(path, selected ? Brand::blue() : Brand::cardBackground(palette()));
        QColor border = selected ? Brand::blue() : Brand::hairline(palette());
        border.setAlphaF(selected ? 0.95f : 0.8f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
        const QColor ink = selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        // The tray's own drawing on its 18-point canvas, at the symbol's 13.
        const QPixmap glyph = statusIcon(m_style, ink).pixmap(QSize(18, 18), devicePixelRatioF());
        const QSizeF size = glyph.deviceIndependentSize();
        // The pixmap is built at the screen's pixel ratio, so it is placed by its logical size: an
        // 18 by 18 glyph lands at (6, 5) in the 30 by 28 button, whatever the ratio.
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    }

private:
    const MenuBarIconStyle m_style;
};

} // namespace

IconStylePicker::IconStylePicker(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Buttons are pushed in allCases order, and button() and setSelection index them by the
    // style's value, so each case's value must equal its position.
    for (const MenuBarIconStyle style : allCases<MenuBarIconStyle>()) {
        auto *button = new StyleButton(style, this);
        // The buttons share no button group. A click on the already checked button toggles it off,
        // and setSelection here checks it again.
        connect(button, &QAbstractButton::clicked, this, [this, style] {
            setSelection(style);
            Q_EMIT chosen(style);
        });
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
    // Checks the default style's button before the user has chosen anything.
    setSelection(m_selection);
}

void IconStylePicker::setSelection(MenuBarIconStyle style)
{
    m_selection = style;
    for (const MenuBarIconStyle each : allCases<MenuBarIconStyle>())
        m_buttons.at(size_t(each))->setChecked(each == style);
}

} // namespace quorin
