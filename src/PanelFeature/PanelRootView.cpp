/*
 * Shows the model's visible items as one horizontally scrolling row of card wrappers, or a centred
 * label with the model's empty-state text when there are none. The constructor builds one
 * environment (card layout, picture loaders, clock, locale, image cache) and one wrapper context
 * (model, drag callbacks) that every wrapper shares. The strip keys its wrappers by item ID, so a
 * rebuild reuses the wrappers of items still shown. Model signals drive three paths: item, search
 * and tab changes rebuild; focus changes refresh and scroll; other card-visible changes only
 * refresh.
 */
#include "PanelFeature/PanelRootView.h"

#include "PanelFeature/CardImageCache.h"
#include "PanelFeature/ClipCardView.h"
#include "PanelFeature/PanelMaterial.h"
#include "PanelFeature/PanelModel.h"
#include "PanelFeature/TextStyles.h"

#include <QDrag>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin {

namespace {

// The strip's margins and the space between cards.
constexpr int stripMarginX = 16;
// With cards W wide, card i's left edge is at 16 + i × (W + 16), and its top is 12 below the
// strip's top.
constexpr int stripMarginY = 12;
constexpr int cardSpacing = 16;

} // namespace

// The cards side by side, each in its wrapper, with their shadows painted
// under them. A card lives as long as its item stays in the strip.
class PanelRootView::CardStrip final : public QWidget {
public:
    // Left unparented here; the scroll area takes it in setWidget. m_cardSize is read from
    // m_environment, which works only because m_environment is declared before m_cardSize.
    CardStrip(PanelRootView &root, std::shared_ptr<const ClipCardEnvironment> environment,
              std::shared_ptr<ClipCardWrapperContext> context)
        : QWidget(nullptr)
        , m_root(root)
        , m_environment(std::move(environment))
        , m_context(std::move(context))
        , m_cardSize(CardMetrics::of(m_environment->layout).frame.toSize())
    {
        // Nothing is filled behind the cards, so only the painted shadows and the cards cover what
        // lies under the strip.
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // Keeps the wrappers of items still there (with fresh inputs), makes
    // those of new items and drops the others.
    void setItems(const QList<ClipboardItem> &items)
    {
        QHash<ItemID, ClipCardWrapper *> kept;
        QList<ClipCardWrapper *> ordered;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const ClipboardItem &item = items.at(i);
            // take() removes the found wrapper from m_wrappers, so after the loop m_wrappers holds
            // only the wrappers of items no longer listed.
            ClipCardWrapper *wrapper = m_wrappers.take(item.id());
            if (wrapper)
                wrapper->refresh(item, i);
            else
                wrapper = new ClipCardWrapper(m_environment, m_context, item, i, this);
            kept.insert(item.id(), wrapper);
            ordered.append(wrapper);
        }
        // Later: a reload may come from inside one of the cards' own events.
        for (ClipCardWrapper *gone : std::as_const(m_wrappers)) {
            // Hidden at once so it no longer shows or takes input while it waits for the event
            // loop to delete it.
            gone->hide();
            gone->deleteLater();
        }
        m_wrappers = std::move(kept);
        m_ordered = std::move(ordered);
        // Resizing before moving the cards lets the scroll area's range cover every card position.
        setFixedSize(sizeFor(m_ordered.size()));
        for (qsizetype i = 0; i < m_ordered.size(); ++i) {
            m_ordered.at(i)->move(cardRect(i).topLeft());
            m_ordered.at(i)->show();
        }
        update();
    }

    // Reads every card's inputs afresh.
    void refresh()
    {
        // Each wrapper gets back its own item and index, so only what it reads from the model and
        // environment changes.
        for (qsizetype i = 0; i < m_ordered.size(); ++i)
            m_ordered.at(i)->refresh(m_ordered.at(i)->item(), i);
    }

    const QList<ClipCardWrapper *> &wrappers() const { return m_ordered; }

    QRect cardRect(qsizetype index) const
    {
        // Positions come from the index alone, not from the wrappers, so this works for any index,
        // even one past the last card.
        return QRect(QPoint(stripMarginX + int(index) * (m_cardSize.width() + cardSpacing), stripMarginY), m_cardSize);
    }

protected:
    // The shadow pixmap is made at the screen's device pixel ratio on each paint, and only shadows
    // touching the damaged area are drawn.
    void paintEvent(QPaintEvent *event) override
    {
        // The shadows fall outside the cards, where the cards cannot paint.
        QPainter painter(this);
        const QPixmap shadow = ClipCardView::shadow(m_environment->layout, devicePixelRatioF());
        for (qsizetype i = 0; i < m_ordered.size(); ++i) {
            const QPointF at = QPointF(cardRect(i).topLeft()) + ClipCardView::shadowOffset();
            const QRectF area(at, shadow.deviceIndependentSize());
            if (area.intersects(event->rect()))
                painter.drawPixmap(at, shadow);
        }
        // Emitted on every paint that has cards, not only the first.
        if (!m_ordered.isEmpty())
            Q_EMIT m_root.cardsPainted();
    }

private:
    QSize sizeFor(qsizetype count) const
    {
        // For three cards W wide: 16 + 3W + 2 × 16 + 16 = 3W + 64. With no cards the width is 0
        // but the height stays the card height plus 24.
        const int width =
            count == 0 ? 0 : 2 * stripMarginX + int(count) * m_cardSize.width() + int(count - 1) * cardSpacing;
        return QSize(width, m_cardSize.height() + 2 * stripMarginY);
    }

    PanelRootView &m_root;
    const std::shared_ptr<const ClipCardEnvironment> m_environment;
    const std::shared_ptr<ClipCardWrapperContext> m_context;
    const QSize m_cardSize;
    QHash<ItemID, ClipCardWrapper *> m_wrappers;
    QList<ClipCardWrapper *> m_ordered;
};

PanelRootView::PanelRootView(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    // A non-null model is required: the constructor and every slot dereference it. The assertion
    // checks this only in debug builds.
    Q_ASSERT(m_inputs.model);
    setPalette(PanelMaterial::palette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip is one row of fixed height, so only horizontal scrolling is possible.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made before the environment, which keeps only a raw pointer to it. The view owns the cache.
    m_images = std::make_unique<CardImageCache>(m_inputs.decoding);
    auto environment = std::make_shared<ClipCardEnvironment>();
    environment->layout = m_inputs.cardLayout;
    environment->appIcon = m_inputs.appIcon;
    environment->favicon = m_inputs.favicon;
    environment->linkImage = m_inputs.linkImage;
    environment->thumbnail = m_inputs.thumbnail;
    environment->clock = m_inputs.clock;
    // The system locale is taken once, when the view is built.
    environment->locale = QLocale();
    environment->quickPasteModifier = m_inputs.quickPasteModifier;
    environment->network = m_inputs.network;
    environment->images = m_images.get();
    auto context = std::make_shared<ClipCardWrapperContext>();
    context->model = m_inputs.model;
    context->dragProvider = m_inputs.dragProvider;
    context->onDragStarted = m_inputs.onDragStarted;
    context->onShowInterpretationDetails = m_inputs.onShowInterpretationDetails;
    // Kept so setDragSeam can replace startDrag later. The wrappers hold this same object, so a
    // replacement reaches every card.
    m_context = context;
    m_strip = new CardStrip(*this, std::move(environment), std::move(context));
    // The drag's source is the strip: a card may go while its drag runs.
    setDragSeam(
        [strip = QPointer<QWidget>(m_strip)](std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint hotSpot) {
            if (!strip)
                return;
            // Parented to the strip, so the drag is deleted with it. The QDrag takes ownership of
            // the released mime data.
            auto *drag = new QDrag(strip);
            drag->setMimeData(data.release());
            drag->setPixmap(picture);
            drag->setHotSpot(hotSpot);
            // Run from the event loop, with no card's event handler under it:
            // the drag's reloads may destroy the card it started from.
            QMetaObject::invokeMethod(
                strip,
                [drag = QPointer<QDrag>(drag)] {
                    // Checked again because the strip, and with it the drag, may have been
                    // destroyed before the queued call runs. exec blocks in its own event loop
                    // until the drop ends.
                    if (drag)
                        drag->exec(Qt::CopyAction);
                },
                Qt::QueuedConnection);
        });
    // setWidget reparents the strip under the scroll area, which then owns it.
    m_scroll->setWidget(m_strip);
    m_scroll->widget()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(TextStyles::headline());
    QPalette colours = m_empty->palette();
    colours.setColor(QPalette::WindowText, PanelMaterial::secondaryText());
    m_empty->setPalette(colours);
    layout->addWidget(m_empty);

    PanelModel *model = m_inputs.model;
    connect(model, &PanelModel::visibleItemsChanged, this, &PanelRootView::rebuild);
    connect(model, &PanelModel::searchTextChanged, this, &PanelRootView::rebuild);
    connect(model, &PanelModel::selectedTabChanged, this, &PanelRootView::rebuild);
    connect(model, &PanelModel::focusedIndexChanged, this, &PanelRootView::showFocus);
    // What else a card shows of the model.
    connect(model, &PanelModel::focusedInterpretationValueIndexChanged, this, &PanelRootView::refreshCards);
    connect(model, &PanelModel::interpretationsChanged, this, &PanelRootView::refreshCards);
    connect(model, &PanelModel::mapSnapshotsChanged, this, &PanelRootView::refreshCards);
    // When the panel is opened again, scrolling returns to the first card.
    connect(model, &PanelModel::openCountChanged, this, [this] { m_scroll->horizontalScrollBar()->setValue(0); });
    // Fills the strip and the empty label for the model's current state before the first showing.
    rebuild();
}

// The strip and its cards go before the image cache they draw from.
PanelRootView::~PanelRootView()
{
    // QWidget deletes its children only after this class's members are gone, which would free
    // m_images first. Deleting the scroll area here frees the cards while the cache still exists.
    delete m_scroll;
}

std::optional<QString> PanelRootView::shownEmptyStateMessage() const
{
    // isHidden, not isVisible, so the answer is right even before the view itself is shown.
    if (m_empty->isHidden())
        return std::nullopt;
    return m_empty->text();
}

QList<ClipCardView *> PanelRootView::cards() const
{
    QList<ClipCardView *> cards;
    // In strip order, which is the model's visibleItems order.
    for (const ClipCardWrapper *wrapper : m_strip->wrappers())
        cards.append(wrapper->card());
    return cards;
}

void PanelRootView::setDragSeam(CardDragSeam seam)
{
    m_context->startDrag = std::move(seam);
}

void PanelRootView::refreshCards()
{
    m_strip->refresh();
}

// Mapped through the strip, so the current scroll offset and window position are included.
QRect PanelRootView::cardGlobalRect(qsizetype index) const
{
    const QRect rect = m_strip->cardRect(index);
    return QRect(m_strip->mapToGlobal(rect.topLeft()), rect.size());
}

void PanelRootView::rebuild()
{
    const PanelModel &model = *m_inputs.model;
    // The strip is updated even when the list is empty, so old cards are dropped and the strip's
    // width becomes 0.
    m_strip->setItems(model.visibleItems());
    const bool empty = model.visibleItems().isEmpty();
    m_empty->setText(empty ? model.emptyStateMessage() : QString());
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    // Called after the strip is laid out, so the focused card's rectangle matches the new list.
    showFocus();
}

void PanelRootView::showFocus()
{
    // Every card is refreshed so each one can show whether it is now focused.
    m_strip->refresh();
    const std::optional<qsizetype> focused = m_inputs.model->focusedIndex();
    // A focused index past the last card, for example during a model change, causes no scroll.
    if (focused && *focused < m_strip->wrappers().size()) {
        const QRect card = m_strip->cardRect(*focused);
        // A horizontal margin of half a card plus 16 around the centre shows the whole card and
        // its outer margin. For W = 200 this covers from 16 before the left edge to 16 after the
        // right edge.
        m_scroll->ensureVisible(card.center().x(), card.center().y(), card.width() / 2 + stripMarginX, 0);
    }
}

} // namespace quorin
