#include "SettingsFeature/SettingsBranding.h"

#include <QApplication>

#include <limits>

namespace quorin {

namespace {

// The system gray.
QColor systemGray()
{
    return QColor::fromRgb(142, 142, 147);
}

// The digits as strtoull reads them: an optional sign, then hexadecimal
// digits only; a negative value (other than zero) is refused.
std::optional<quint64> readHex(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = QChar(text[i]).isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                          : (text[i] >= u'a' && text[i] <= u'f')              ? text[i].unicode() - 'a' + 10
                          : (text[i] >= u'A' && text[i] <= u'F')              ? text[i].unicode() - 'A' + 10
                                                                              : -1;
        if (digit < 0)
            return std::nullopt;
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | quint64(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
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

QColor paletteColorFromHex(QStringView text, const QColor &fallback)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    if (text.isEmpty())
        return fallback;
    const auto value = readHex(text);
    if (!value)
        return fallback;
    const quint64 v = *value;
    switch (text.size()) {
    case 3:
        return QColor::fromRgbF(float(((v >> 8) & 0xF) / 15.0), float(((v >> 4) & 0xF) / 15.0),
                                float((v & 0xF) / 15.0));
    case 6:
        return QColor::fromRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    case 8:
        return QColor::fromRgb(int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    default:
        return fallback;
    }
}

// Function-local statics: built once, on first use, safely from any thread.
#define QUORIN_PALETTE_COLOR(name, hex)                                                                                \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = paletteColorFromHex(u"" hex, systemGray());                                        \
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
