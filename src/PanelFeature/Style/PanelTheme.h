#pragma once

#include <QColor>
#include <QFont>

// The named styles and colours of the panel's views: the one place where a
// text style becomes a font and a named colour a QColor. Sizes are in
// device-independent pixels. GUI thread.
namespace quorin::PanelTheme {

// The application font's family (or the system's monospaced family) at
// `pixels`; whole sizes are pixel sizes, half sizes (9.5, 10.5) point sizes
// at the screen's logical DPI.
QFont font(qreal pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false);

inline constexpr QFont::Weight medium = QFont::Medium;     // 500
inline constexpr QFont::Weight semibold = QFont::DemiBold; // 600
inline constexpr QFont::Weight bold = QFont::Bold;         // 700

// The named text styles.
QFont caption(QFont::Weight weight = QFont::Normal, bool monospaced = false); // 10
QFont caption2(QFont::Weight weight = QFont::Normal);                         // 10
QFont subheadline(QFont::Weight weight = QFont::Normal);                      // 11

// The desktop's accent: the application palette's highlight.
QColor accent();
// #8E8E93, the fallback of every colour read from text.
QColor standardGrey();
QColor white(qreal opacity = 1);
QColor black(qreal opacity = 1);

} // namespace quorin::PanelTheme
