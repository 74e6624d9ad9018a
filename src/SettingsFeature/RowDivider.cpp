/*
 * Paints a one-pixel hairline across the widget, skipping the first leadingInset pixels and fading
 * it by the given opacity.
 */
#include "SettingsFeature/RowDivider.h"

#include "SettingsFeature/SettingsBranding.h"

#include <QPainter>

namespace quorin {

RowDivider::RowDivider(int leadingInset, qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_leadingInset(leadingInset)
    , m_opacity(opacity)
{
    // Fixed at 1 pixel high but expanding sideways, so layouts give it the full row width.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.fillRect(QRect(m_leadingInset, 0, width() - m_leadingInset, 1), Brand::hairline(palette()));
}

} // namespace quorin
