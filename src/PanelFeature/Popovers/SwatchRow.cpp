/*
 * Draws a row of colour circles and lets a click choose one. The chosen text is stored separately
 * from the palette, so it can match no swatch at all. outlinedIndex maps it back to a swatch for
 * painting. swatchRect is the geometry shared by painting and hit-testing.
 */
#include "PanelFeature/Popovers/SwatchRow.h"

#include "PanelFeature/Model/TabPresentation.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/HexColor.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorin {

namespace {

constexpr int diameter = 22;
constexpr int spacing = 8;
constexpr qreal ringWidth = 2.5;

} // namespace

// Delegates to the list constructor, so the default row is the pinboard palette.
SwatchRow::SwatchRow(QWidget *parent) : SwatchRow(PinboardPalette::colors(), parent)
{}

SwatchRow::SwatchRow(QStringList colors, QWidget *parent) : QWidget(parent), m_colors(std::move(colors))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwatchRow::setChosen(const QString &hex)
{
    // Setting the same text again skips the repaint. Setting text absent from the palette stores
    // it and shows no ring.
    if (m_chosen == hex)
        return;
    m_chosen = hex;
    update();
}

std::optional<qsizetype> SwatchRow::outlinedIndex() const
{
    const qsizetype index = m_colors.indexOf(m_chosen);
    // indexOf matches exactly, so "#ff0000" does not match "#FF0000". A result of -1 becomes no
    // value.
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

QRect SwatchRow::swatchRect(qsizetype index) const
{
    // Example: swatch 2 starts at 2 × 30 = 60 and covers 60 to 81.
    return QRect(int(index) * (diameter + spacing), 0, diameter, diameter);
}

QSize SwatchRow::sizeHint() const
{
    const int count = int(m_colors.size());
    // Three colours give 3 × 22 + 2 × 8 = 82 pixels; an empty palette gives width 0.
    return QSize(count == 0 ? 0 : count * diameter + (count - 1) * spacing, diameter);
}

void SwatchRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<qsizetype> outlined = outlinedIndex();
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        const QRectF circle(swatchRect(i));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromHex(m_colors.at(i), PanelTheme::standardGrey()));
        painter.drawEllipse(circle);
        if (outlined == i) {
            // The ring lies inside the circle's edge.
            const qreal inset = ringWidth / 2;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::white, ringWidth));
            // A pen is centred on its path, so shrinking the circle by half the pen width puts the
            // ring's outer edge on the swatch's edge.
            painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        }
    }
}

void SwatchRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        if (!swatchRect(i).contains(event->position().toPoint()))
            continue;
        event->accept();
        // Clicking the already chosen swatch is accepted but emits nothing. setChosen runs before
        // the emit, so chosen() already returns the new value in connected slots.
        if (m_chosen != m_colors.at(i)) {
            setChosen(m_colors.at(i));
            Q_EMIT chosenChanged(m_chosen);
        }
        return;
    }
}

} // namespace quorin
