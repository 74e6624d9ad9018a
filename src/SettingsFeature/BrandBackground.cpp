/*
 * Fills the whole widget with the palette's window colour, then paints the brand wash over it, so
 * the wash follows the current theme.
 */
#include "SettingsFeature/BrandBackground.h"

#include "SettingsFeature/SettingsBranding.h"

#include <QPainter>

namespace quorin {

void BrandBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(palette()));
    painter.fillRect(rect(), Brand::wash(rect()));
}

} // namespace quorin
