/*
 * Prepares and paints the dark backdrop of the panel's floating windows in two modes. In the
 * translucent mode the window's alpha shows the desktop through the fill; in the opaque mode a
 * solid fill is drawn and a mask cuts the rounded corners. prepare sets the window's attributes
 * and palette once, paint draws the fill and its faint edge on each paint event, and updateMask
 * has to follow each resize of an opaque window. palette builds the dark colour scheme that the
 * windows' widgets inherit.
 */
#include "PanelFeature/Style/PanelMaterial.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace quorin::PanelMaterial {

namespace {

const QColor translucentFill(28, 28, 30, 224);
const QColor solidFill(36, 36, 38);
const QColor edge(255, 255, 255, 28);

} // namespace

void prepare(QWidget &window, bool translucent)
{
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setAutoFillBackground(false);
    window.setPalette(palette());
}

void paint(QPainter &painter, const QRectF &rect, bool translucent, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (translucent)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(translucent ? translucentFill : solidFill);
    // The half-pixel inset puts the 1-pixel edge on pixel centres, so it lands whole inside rect
    // instead of straddling its border.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius > 0)
        painter.drawRoundedRect(inner, radius, radius);
    else
        painter.drawRect(inner);
    painter.restore();
}

void updateMask(QWidget &window, bool translucent, qreal radius)
{
    // A translucent window gets its rounded corners from transparent pixels, and a square window
    // needs no cut.
    if (translucent || radius <= 0)
        return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(window.rect()), radius, radius);
    // A region is made of whole pixels, so the curve is approximated by the path's fill polygon
    // rounded to integers.
    window.setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QPalette palette()
{
    // Built whole, so that no colour of a light desktop theme shows through.
    const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QColor text(245, 245, 247);
    const QColor disabledText(245, 245, 247, 90);
    // The constructor fills every colour group at once; the loop then sets per-group roles it does
    // not cover, and dims the text of the Disabled group to alpha 90 instead of changing its
    // colour.
    QPalette dark(text, QColor(58, 58, 60), QColor(84, 84, 88), QColor(20, 20, 22), QColor(44, 44, 46), text,
                  QColor(255, 255, 255), QColor(24, 24, 26), solidFill);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        dark.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        dark.setColor(group, QPalette::Text, disabled ? disabledText : text);
        dark.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        dark.setColor(group, QPalette::Button, QColor(58, 58, 60));
        dark.setColor(group, QPalette::AlternateBase, QColor(36, 36, 38));
        dark.setColor(group, QPalette::ToolTipBase, QColor(44, 44, 46));
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::PlaceholderText, secondaryText());
        dark.setColor(group, QPalette::Highlight, disabled ? QColor(84, 84, 88) : accent);
        dark.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
        dark.setColor(group, QPalette::Link, accent.lighter(130));
    }
    return dark;
}

QColor secondaryText()
{
    return QColor(235, 235, 245, 153);
}

} // namespace quorin::PanelMaterial
