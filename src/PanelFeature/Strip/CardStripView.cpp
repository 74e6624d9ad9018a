#include "PanelFeature/Strip/CardStripView.h"

#include "Core/EasingCurves.h"
#include "PanelFeature/Cards/CardScene.h"
#include "PanelFeature/Cards/ClipCardView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace quorin {

namespace {

constexpr int scrollMilliseconds = 120;
// Pixels scrolled per eighth of a degree of a wheel without pixel deltas
// (one notch of 15° scrolls 96 pixels).
constexpr qreal wheelPixelsPerUnit = 0.8;

} // namespace

CardStripView::CardStripView(std::shared_ptr<const ClipCardEnvironment> environment,
                             std::shared_ptr<ClipCardWrapperContext> context, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_context(std::move(context))
    , m_cardSize(CardMetrics::of(m_environment->layout).frame.toSize())
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(m_cardSize.height() + 2 * StripGeometry::verticalPadding);
}

void CardStripView::setItems(const QList<ClipboardItem> &items)
{
    m_items = items;
    m_indexOf.clear();
    m_indexOf.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        m_indexOf.insert(items.at(i).id(), i);
    // Gone items' cards go; the others are refreshed by layoutCards().
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!m_indexOf.contains(it.key())) {
            retire(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    m_offset = std::clamp<qreal>(m_offset, 0, StripGeometry::maximumOffset(items.size(), m_cardSize.width(), width()));
    layoutCards();
    refresh();
    update();
}

void CardStripView::refresh()
{
    for (ClipCardWrapper *wrapper : std::as_const(m_live))
        refreshWrapper(*wrapper);
}

void CardStripView::refreshWrapper(ClipCardWrapper &wrapper)
{
    const qsizetype index = m_indexOf.value(wrapper.item().id(), -1);
    if (index >= 0)
        wrapper.refresh(m_items.at(index), index);
}

void CardStripView::setOffset(qreal offset)
{
    const qreal clamped =
        std::clamp<qreal>(offset, 0, StripGeometry::maximumOffset(m_items.size(), m_cardSize.width(), width()));
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    layoutCards();
    update();
}

void CardStripView::scrollToCentre(qsizetype index)
{
    const qreal target = StripGeometry::centredOffset(index, m_cardSize.width(), width(), m_items.size());
    stopAnimation();
    // A focus that ran ahead of the view (a held arrow key outpaces the
    // glide) is brought into view at once, so the next frame shows it; the
    // glide then centres it.
    setOffset(StripGeometry::offsetShowing(index, m_offset, m_cardSize.width(), width(), m_items.size()));
    auto *animation = new QPropertyAnimation(this, "offset", this);
    animation->setDuration(scrollMilliseconds);
    animation->setEasingCurve(EasingCurves::easeOut());
    animation->setStartValue(m_offset);
    animation->setEndValue(target);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CardStripView::jumpToStart()
{
    stopAnimation();
    setOffset(0);
}

void CardStripView::stopAnimation()
{
    if (QPropertyAnimation *running = m_animation.data()) {
        m_animation.clear();
        running->stop();
    }
}

StripGeometry::Range CardStripView::liveRange() const
{
    return StripGeometry::liveRange(m_offset, width(), m_cardSize.width(), m_items.size());
}

QList<ClipCardWrapper *> CardStripView::liveWrappers() const
{
    QList<ClipCardWrapper *> wrappers = m_live.values();
    std::sort(wrappers.begin(), wrappers.end(), [this](ClipCardWrapper *a, ClipCardWrapper *b) {
        return m_indexOf.value(a->item().id()) < m_indexOf.value(b->item().id());
    });
    return wrappers;
}

QRect CardStripView::cardRect(qsizetype index) const
{
    const int x = StripGeometry::cardX(index, m_cardSize.width()) - qRound(m_offset);
    const int y = std::max(StripGeometry::verticalPadding, (height() - m_cardSize.height()) / 2);
    return QRect(QPoint(x, y), m_cardSize);
}

void CardStripView::layoutCards()
{
    const StripGeometry::Range range = liveRange();
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!range.contains(m_indexOf.value(it.key(), -1))) {
            retire(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = range.first; i < range.last; ++i) {
        const ClipboardItem &item = m_items.at(i);
        ClipCardWrapper *wrapper = m_live.value(item.id());
        if (!wrapper) {
            wrapper = new ClipCardWrapper(m_environment, m_context, item, i, this);
            m_live.insert(item.id(), wrapper);
            // A card exists only near the view: its reading is wanted now.
            wrapper->beginInterpretationTask();
            wrapper->show();
        }
        wrapper->move(cardRect(i).topLeft());
    }
}

void CardStripView::retire(ClipCardWrapper *wrapper)
{
    // Later: the change may come from inside the card's own event.
    wrapper->cancelInterpretationTask();
    wrapper->hide();
    wrapper->deleteLater();
}

void CardStripView::paintEvent(QPaintEvent *event)
{
    // The shadows fall outside the cards, where the cards cannot paint.
    QPainter painter(this);
    const QPixmap shadow = ClipCardView::shadow(m_environment->layout, devicePixelRatioF());
    const StripGeometry::Range range = liveRange();
    for (qsizetype i = range.first; i < range.last; ++i) {
        const QPointF at = QPointF(cardRect(i).topLeft()) + ClipCardView::shadowOffset();
        if (QRectF(at, shadow.deviceIndependentSize()).intersects(event->rect()))
            painter.drawPixmap(at, shadow);
    }
    if (range.size() > 0)
        Q_EMIT cardsPainted();
}

void CardStripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setOffset(m_offset);
    layoutCards();
}

void CardStripView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    qreal delta = 0;
    if (!pixels.isNull())
        delta = pixels.x() != 0 ? pixels.x() : pixels.y();
    else
        delta = (angle.x() != 0 ? angle.x() : angle.y()) * wheelPixelsPerUnit;
    event->accept();
    if (delta == 0)
        return;
    stopAnimation();
    setOffset(m_offset - delta);
}

} // namespace quorin
