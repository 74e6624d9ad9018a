/*
 * Draws a spinning arc over a faint ring, driven by a looping QVariantAnimation that runs only
 * between showEvent and hideEvent. Each animation value becomes the arc's start angle and triggers
 * a repaint, so paintEvent only reads m_angle.
 */
#include "PanelFeature/Style/BusyIndicator.h"

#include "PanelFeature/Style/PanelTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quorin {

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setFixedSize(edge, edge);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    // A loop count of -1 repeats the 0 to 360 turn until stop is called, one turn every 900 ms.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

bool BusyIndicator::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 so the 2-pixel pen, centred on the ring, is not clipped at the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(PanelTheme::white(0.2), 2));
    painter.drawEllipse(ring);
    // The arc is 100 degrees long, and its start is negated so that a growing m_angle turns it
    // clockwise.
    painter.setPen(QPen(PanelTheme::white(0.85), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    // Stopping on hide keeps the timer from repainting a hidden widget; isTurning then reports
    // false.
    m_turn->stop();
    QWidget::hideEvent(event);
}

} // namespace quorin
