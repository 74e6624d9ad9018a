/*
 * Turns the panel's text styles and named colours into QFont and QColor values. Every named style
 * goes through font, which starts from the application font or the system's fixed font, sets the
 * size, and then sets the weight.
 */
#include "PanelFeature/Style/PanelTheme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>

namespace quorin::PanelTheme {

namespace {

qreal logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 is used as the logical DPI.
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

QFont font(qreal pixels, QFont::Weight weight, bool monospaced)
{
    QFont made = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QGuiApplication::font();
    if (monospaced)
        made.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Whole sizes are set as pixel sizes. A fraction cannot be a pixel size, so for example 9.5 at
    // 96 DPI becomes 9.5 × 72 / 96 = 7.125 points.
    if (pixels == std::floor(pixels))
        made.setPixelSize(int(pixels));
    else
        made.setPointSizeF(pixels * 72.0 / logicalDpi());
    made.setWeight(weight);
    return made;
}

QFont caption(QFont::Weight weight, bool monospaced)
{
    return font(10, weight, monospaced);
}

QFont caption2(QFont::Weight weight)
{
    return font(10, weight);
}

QFont subheadline(QFont::Weight weight)
{
    return font(11, weight);
}

QColor accent()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

QColor standardGrey()
{
    return QColor(0x8E, 0x8E, 0x93);
}

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor black(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

} // namespace quorin::PanelTheme
