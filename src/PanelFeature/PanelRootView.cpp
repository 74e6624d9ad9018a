#include "PanelFeature/PanelRootView.h"

#include "PanelFeature/PanelMaterial.h"
#include "PanelFeature/PanelModel.h"
#include "PanelFeature/TextStyles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin {

namespace {

constexpr int stripMargin = 16;
constexpr int cardSpacing = 12;
constexpr qreal cardRadius = 10;
constexpr int cardPadding = 12;
// Texts longer than this are never laid out whole.
constexpr qsizetype maxShownCharacters = 600;

QSize cardSize(PanelCardLayout layout)
{
    return layout == PanelCardLayout::expanded ? QSize(250, 328) : QSize(230, 308);
}

QString nonEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QString cardTitle(const ClipboardItem &item)
{
    if (const QString name = nonEmpty(item.name); !name.isEmpty())
        return name;
    if (const QString title = nonEmpty(item.title); !title.isEmpty())
        return title;
    return contentKindLabel(item.kind);
}

} // namespace

// The cards side by side, painted in one widget.
class PanelRootView::CardStrip final : public QWidget {
public:
    CardStrip(PanelRootView &root, PanelCardLayout layout)
        : QWidget(nullptr)
        , m_root(root)
        , m_cardSize(cardSize(layout))
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setItems(QList<ClipboardItem> items)
    {
        m_items = std::move(items);
        setFixedSize(sizeFor(m_items.size()));
        update();
    }
    void setFocusedIndex(std::optional<qsizetype> index)
    {
        m_focused = index;
        update();
    }
    const QList<ClipboardItem> &items() const { return m_items; }

    QRect cardRect(qsizetype index) const
    {
        return QRect(QPoint(stripMargin + int(index) * (m_cardSize.width() + cardSpacing), stripMargin), m_cardSize);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette colours = PanelMaterial::palette();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QRect rect = cardRect(i);
            if (!rect.intersects(event->rect()))
                continue;
            const bool focused = m_focused == i;
            painter.setPen(focused ? QPen(colours.color(QPalette::Highlight), 2) : QPen(QColor(255, 255, 255, 36), 1));
            painter.setBrush(QColor(255, 255, 255, focused ? 34 : 20));
            painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), cardRadius, cardRadius);

            const ClipboardItem &item = m_items.at(i);
            const QRect inner = rect.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
            painter.setFont(TextStyles::headline());
            painter.setPen(colours.color(QPalette::WindowText));
            const QFontMetrics titleMetrics(painter.font());
            const QRect titleRect(inner.topLeft(), QSize(inner.width(), titleMetrics.height()));
            painter.drawText(
                titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(cardTitle(item).left(maxShownCharacters), Qt::ElideRight, inner.width()));

            painter.setFont(TextStyles::subheadline());
            painter.setPen(PanelMaterial::secondaryText());
            const QRect previewRect = inner.adjusted(0, titleMetrics.height() + 8, 0, 0);
            painter.drawText(previewRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             nonEmpty(item.preview).left(maxShownCharacters));
        }
        if (!m_items.isEmpty())
            Q_EMIT m_root.cardsPainted();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (cardRect(i).contains(event->position().toPoint())) {
                // A copy: the pick reloads the strip.
                const ClipboardItem item = m_items.at(i);
                m_root.m_inputs.model->select(item);
                return;
            }
        }
    }

private:
    QSize sizeFor(qsizetype count) const
    {
        const int width =
            count == 0 ? 0 : 2 * stripMargin + int(count) * m_cardSize.width() + int(count - 1) * cardSpacing;
        return QSize(width, m_cardSize.height() + 2 * stripMargin);
    }

    PanelRootView &m_root;
    const QSize m_cardSize;
    QList<ClipboardItem> m_items;
    std::optional<qsizetype> m_focused;
};

PanelRootView::PanelRootView(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.model);
    setPalette(PanelMaterial::palette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip = new CardStrip(*this, m_inputs.cardLayout);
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
    connect(model, &PanelModel::openCountChanged, this, [this] { m_scroll->horizontalScrollBar()->setValue(0); });
    rebuild();
}

PanelRootView::~PanelRootView() = default;

std::optional<QString> PanelRootView::shownEmptyStateMessage() const
{
    if (m_empty->isHidden())
        return std::nullopt;
    return m_empty->text();
}

QStringList PanelRootView::cardTitles() const
{
    QStringList titles;
    for (const ClipboardItem &item : m_strip->items())
        titles << cardTitle(item);
    return titles;
}

QRect PanelRootView::cardGlobalRect(qsizetype index) const
{
    const QRect rect = m_strip->cardRect(index);
    return QRect(m_strip->mapToGlobal(rect.topLeft()), rect.size());
}

void PanelRootView::rebuild()
{
    const PanelModel &model = *m_inputs.model;
    m_strip->setItems(model.visibleItems());
    const bool empty = model.visibleItems().isEmpty();
    m_empty->setText(empty ? model.emptyStateMessage() : QString());
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    showFocus();
}

void PanelRootView::showFocus()
{
    const std::optional<qsizetype> focused = m_inputs.model->focusedIndex();
    m_strip->setFocusedIndex(focused);
    if (focused && *focused < m_strip->items().size()) {
        const QRect card = m_strip->cardRect(*focused);
        m_scroll->ensureVisible(card.center().x(), card.center().y(), card.width() / 2 + stripMargin, 0);
    }
}

} // namespace quorin
