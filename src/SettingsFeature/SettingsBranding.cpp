#include "SettingsFeature/SettingsBranding.h"

#include "SymbolIcons/HexColor.h"

#include <QApplication>

namespace quorin {

namespace {

// The system gray.
QColor systemGray()
{
    return QColor::fromRgb(142, 142, 147);
}

QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Function-local statics: built once, on first use, safely from any thread.
#define QUORIN_PALETTE_COLOR(name, hex)                                                                                \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = colorFromHex(u"" hex, systemGray());                                               \
        return color;                                                                                                  \
    }

namespace Brand {
QUORIN_PALETTE_COLOR(blue, "#0A84FF")
QUORIN_PALETTE_COLOR(teal, "#30B0C7")

QLinearGradient gradient(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, teal());
    gradient.setColorAt(1, blue());
    return gradient;
}

QLinearGradient wash(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, withAlpha(teal(), 0.1));
    gradient.setColorAt(1, withAlpha(blue(), 0.1));
    return gradient;
}

QColor windowBackground(const QPalette &palette)
{
    return palette.color(QPalette::Window);
}

QColor cardBackground(const QPalette &palette)
{
    return palette.color(QPalette::Base);
}

QColor hairline(const QPalette &palette)
{
    // The separator role: the palette's mid tone.
    return palette.color(QPalette::Mid);
}
} // namespace Brand

namespace Accent {
QUORIN_PALETTE_COLOR(blue, "#0A84FF")
QUORIN_PALETTE_COLOR(teal, "#30B0C7")
QUORIN_PALETTE_COLOR(indigo, "#5E5CE6")
QUORIN_PALETTE_COLOR(purple, "#BF5AF2")
QUORIN_PALETTE_COLOR(orange, "#FF9F0A")
QUORIN_PALETTE_COLOR(green, "#30D158")
QUORIN_PALETTE_COLOR(red, "#FF453A")
QUORIN_PALETTE_COLOR(gray, "#8E8E93")
} // namespace Accent

#undef QUORIN_PALETTE_COLOR

namespace TextStyle {
QFont body()
{
    return pixelFont(13);
}
QFont caption()
{
    return pixelFont(10);
}
QFont footnote()
{
    return pixelFont(10);
}
QFont headline()
{
    return pixelFont(13, QFont::DemiBold);
}
QFont title2()
{
    return pixelFont(17);
}
} // namespace TextStyle

QString versionText(const QString &shortVersion, const QString &build)
{
    const QString version = shortVersion.isEmpty() ? QStringLiteral("1.0") : shortVersion;
    if (!build.isEmpty() && build != version)
        return QStringLiteral("Version %1 (%2)").arg(version, build);
    return QStringLiteral("Version %1").arg(version);
}

} // namespace quorin
