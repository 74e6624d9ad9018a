#pragma once

#include "Core/ID.h"
#include "Domain/ClipboardItem.h"
#include "PanelFeature/Strip/ClipCardWrapper.h"
#include "PanelFeature/Strip/StripGeometry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <QPropertyAnimation>

namespace quorin {

// The panel's horizontally scrolling row of cards, without scroll bars. Only
// the cards within the visible part, widened by a viewport width on each
// side, have widgets; each belongs to its item's id, so a reload that keeps
// an item keeps its card and moves it. The wheel (vertical or horizontal)
// scrolls; focus moves are followed with a short animation. Paints the
// cards' shadows under them. GUI thread.
class CardStripView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal offset READ offset WRITE setOffset)

public:
    using ItemID = ID<ClipboardItem>;

    CardStripView(std::shared_ptr<const ClipCardEnvironment> environment,
                  std::shared_ptr<ClipCardWrapperContext> context, QWidget *parent = nullptr);

    // The strip's items, in order; keeps the cards of items still there.
    void setItems(const QList<ClipboardItem> &items);
    const QList<ClipboardItem> &items() const { return m_items; }
    // Reads every live card's inputs afresh.
    void refresh();
    // Reads one live card's inputs afresh.
    void refreshWrapper(ClipCardWrapper &wrapper);

    qreal offset() const { return m_offset; }
    // Clamped to the row; builds and drops cards as needed.
    void setOffset(qreal offset);
    // Animates the offset to centre card `index` (120 ms, ease-out).
    void scrollToCentre(qsizetype index);
    // Stops a running animation and jumps to the first card.
    void jumpToStart();
    // The running scroll animation, if any.
    QPropertyAnimation *scrollAnimation() const { return m_animation; }

    QSize cardSize() const { return m_cardSize; }
    StripGeometry::Range liveRange() const;
    // The live cards' wrappers, in list order.
    QList<ClipCardWrapper *> liveWrappers() const;
    ClipCardWrapper *wrapperOf(const ItemID &item) const { return m_live.value(item); }
    // Card `index`'s frame in the strip's coordinates (whether live or not).
    QRect cardRect(qsizetype index) const;

Q_SIGNALS:
    // The strip has painted with cards.
    void cardsPainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutCards();
    void retire(ClipCardWrapper *wrapper);
    void stopAnimation();

    const std::shared_ptr<const ClipCardEnvironment> m_environment;
    const std::shared_ptr<ClipCardWrapperContext> m_context;
    const QSize m_cardSize;
    QList<ClipboardItem> m_items;
    QHash<ItemID, qsizetype> m_indexOf;
    QHash<ItemID, ClipCardWrapper *> m_live;
    qreal m_offset = 0;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace quorin
