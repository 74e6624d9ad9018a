/*
 * Draws a segmented choice bar and reports which segment is clicked. segmentRect is the single
 * geometry source for painting and hit-testing, so the two always agree. Selection changes only
 * through setSelected: a click only emits clicked(), and the owner decides whether to select.
 */
#include "PanelFeature/Popovers/SegmentedTrack.h"

#include "PanelFeature/Style/PanelTheme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace quorin {

namespace {

constexpr int inset = 2;
constexpr int gap = 2;
constexpr int textInset = 6;

QFont segmentFont(bool selected)
{
    return PanelTheme::font(12, selected ? PanelTheme::semibold : QFont::Normal);
}

} // namespace

SegmentedTrack::SegmentedTrack(QStringList titles, QWidget *parent) : QWidget(parent), m_titles(std::move(titles))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedTrack::setSelected(qsizetype index)
{
    // An unchanged index skips the repaint. Any index is stored, and one outside the titles shows
    // no segment as selected.
    if (m_selected == index)
        return;
    m_selected = index;
    update();
}

QRect SegmentedTrack::segmentRect(qsizetype index) const
{
    // The count is at least 1, so an empty title list never divides by zero.
    const qsizetype count = std::max<qsizetype>(1, m_titles.size());
    const qreal inner = width() - 2 * inset - gap * (count - 1);
    const qreal each = inner / count;
    // Each edge is rounded from its exact position, so rounding errors do not add up. Example:
    // width 200 with 3 titles gives inner 192 and each 64; segment 1 runs from 2+66=68 to
    // 2+130=132.
    const int left = inset + qRound(index * (each + gap));
    const int right = inset + qRound(index * (each + gap) + each);
    return QRect(left, inset, right - left, height() - 2 * inset);
}

QSize SegmentedTrack::sizeHint() const
{
    // Widths are measured in the semibold selected font, so a title still fits once it is
    // selected. Each title gets 16 pixels of padding.
    const QFontMetrics metrics(segmentFont(true));
    int widest = 0;
    for (const QString &title : m_titles)
        widest = std::max(widest, metrics.horizontalAdvance(title) + 16);
    const int count = int(m_titles.size());
    return QSize(2 * inset + count * widest + std::max(0, count - 1) * gap,
                 2 * inset + 2 * textInset + metrics.height());
}

void SegmentedTrack::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.16f, 0.16f, 0.18f));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        const bool selected = i == m_selected;
        const QRect segment = segmentRect(i);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(PanelTheme::accent());
            painter.drawRoundedRect(QRectF(segment), 6, 6);
        }
        painter.setFont(segmentFont(selected));
        painter.setPen(selected ? PanelTheme::white() : PanelTheme::white(0.72));
        painter.drawText(segment, Qt::AlignCenter, m_titles.at(i));
    }
}

void SegmentedTrack::mouseReleaseEvent(QMouseEvent *event)
{
    // Other buttons go to the base class.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        // A release in the 2-pixel gaps or the inset hits no segment. The event is then left
        // unaccepted and nothing is emitted.
        if (segmentRect(i).contains(event->position().toPoint())) {
            event->accept();
            Q_EMIT clicked(i);
            return;
        }
    }
}

} // namespace quorin
