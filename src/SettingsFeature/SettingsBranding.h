#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <QString>

// The settings window's look: the brand palette, the text styles and the
// version line of the header. The hex colours never change; the three system
// colours follow the palette (light or dark).
namespace quorin {

// The hex colours are read by colorFromHex (SymbolIcons/HexColor.h), the one
// reader of colour texts, with the system gray as the fallback.

namespace Brand {
// Built once, on first use, from any thread.
const QColor &blue();
const QColor &teal();
// Teal at the top-leading corner to blue at the bottom-trailing one.
QLinearGradient gradient(const QRectF &rect);
// The same gradient with both colours at opacity 0.1.
QLinearGradient wash(const QRectF &rect);
QColor windowBackground(const QPalette &palette);
QColor cardBackground(const QPalette &palette);
QColor hairline(const QPalette &palette);
} // namespace Brand

namespace Accent {
const QColor &blue();
const QColor &teal();
const QColor &indigo();
const QColor &purple();
const QColor &orange();
const QColor &green();
const QColor &red();
const QColor &gray();
} // namespace Accent

// The named text styles, as pixel sizes.
namespace TextStyle {
QFont body();     // 13
QFont caption();  // 10
QFont footnote(); // 10
QFont headline(); // 13 semibold
QFont title2();   // 17
} // namespace TextStyle

// "Version 2.1 (57)", or "Version 2.1" when the build is empty or the same;
// an empty short version reads "1.0".
QString versionText(const QString &shortVersion, const QString &build);

} // namespace quorin
