/*
 * Builds the named text styles from the application font at fixed pixel sizes and weights; styled
 * is the one function that sets the size and weight.
 */
#include "PanelFeature/Style/TextStyles.h"

#include <QApplication>

namespace quorin::TextStyles {

namespace {

QFont styled(int pixels, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont headline()
{
    return styled(13, QFont::DemiBold);
}

QFont subheadline()
{
    return styled(11, QFont::Normal);
}

QFont caption()
{
    return styled(10, QFont::Normal);
}

} // namespace quorin::TextStyles
