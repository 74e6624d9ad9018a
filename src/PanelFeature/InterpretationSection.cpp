/*
 * Paints an interpretation's headline as a text block laid out to the widget's width less a
 * 12-unit inset on every side. The widget takes no focus and lets mouse events pass to what lies
 * beneath. setInterpretation repaints only when the headline text changes, and also keeps it as
 * the accessible name.
 */
#include "PanelFeature/InterpretationSection.h"

#include "PanelFeature/PanelTheme.h"
#include "PanelFeature/TextBlock.h"

#include <QPainter>

namespace quorin {

namespace {

constexpr qreal padding = 12;

} // namespace

InterpretationSection::InterpretationSection(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InterpretationSection::setInterpretation(const Interpretation &interpretation)
{
    if (m_headline == interpretation.headline)
        return;
    m_headline = interpretation.headline;
    setAccessibleName(m_headline);
    update();
}

void InterpretationSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    // The layout is redone on every paint, so a resize needs no stored state.
    const TextBlock block = TextBlock::layOut(m_headline, PanelTheme::font(13, PanelTheme::semibold), inner.width(), 3);
    painter.setPen(PanelTheme::white(0.9));
    painter.setFont(block.font);
    for (const TextBlock::Line &line : block.lines)
        painter.drawText(line.rect.translated(inner.topLeft()), Qt::AlignLeft | Qt::AlignVCenter, line.text);
}

} // namespace quorin
