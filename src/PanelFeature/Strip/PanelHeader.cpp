#include "PanelFeature/Strip/PanelHeader.h"

#include "PanelFeature/Strip/SearchField.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QtMath>

#include <algorithm>

namespace quorin {

namespace {

constexpr int padding = 16;
constexpr int gapBeforeSearch = 8;
constexpr int gapAfterSearch = 8;
constexpr int noticeSignEdge = 14;
constexpr int noticeSpacing = 6;

// A warning that reads on the panel's dark backdrop.
QColor noticeColour()
{
    return QColor(255, 159, 10);
}

} // namespace

PanelHeader::PanelHeader(QWidget *tabStrip, SearchField *search, QWidget *parent)
    : QWidget(parent)
    , m_tabStrip(tabStrip)
    , m_search(search)
    , m_notice(new QWidget(this))
    , m_noticeSign(new QLabel(m_notice))
    , m_noticeText(new QLabel(m_notice))
{
    setFixedHeight(height);
    m_tabStrip->setParent(this);
    m_search->setParent(this);

    auto *layout = new QHBoxLayout(m_notice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(noticeSpacing);
    layout->addStretch(1);
    layout->addWidget(m_noticeSign);
    layout->addWidget(m_noticeText);
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setFont(PanelTheme::font(12, QFont::Medium));
    QPalette colours = m_noticeText->palette();
    colours.setColor(QPalette::WindowText, noticeColour());
    m_noticeText->setPalette(colours);
    m_notice->hide();
    place();
}

void PanelHeader::setNotice(const std::optional<QString> &text)
{
    if (!text) {
        m_noticeWhole.clear();
        m_notice->hide();
        place();
        return;
    }
    m_noticeWhole = *text;
    m_noticeSign->setPixmap(
        SymbolIcons::pixmap(u"exclamationmark.triangle.fill", noticeSignEdge, noticeColour(), devicePixelRatioF()));
    m_notice->setToolTip(*text);
    m_notice->show();
    place();
}

std::optional<QString> PanelHeader::notice() const
{
    if (m_notice->isHidden())
        return std::nullopt;
    return m_noticeWhole;
}

QRect PanelHeader::noticeGeometry() const
{
    if (m_notice->isHidden())
        return {};
    const QRect text = m_noticeText->geometry().translated(m_notice->pos());
    const QRect sign = m_noticeSign->geometry().translated(m_notice->pos());
    return text.united(sign);
}

void PanelHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool PanelHeader::event(QEvent *event)
{
    // The tab strip's size changed with its chips.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void PanelHeader::place()
{
    const int searchHeight = m_search->sizeHint().height();
    // Centred, unless the strip's chips need the room right of the centre;
    // the notice keeps the room of its whole line (up to a third).
    const int centred = (width() - SearchField::fieldWidth) / 2;
    int noticeRoom = 0;
    if (!m_notice->isHidden()) {
        // A pixel more than the line's exact advance: the cut below compares whole pixels.
        const int line = qCeil(QFontMetricsF(m_noticeText->font()).horizontalAdvance(m_noticeWhole)) + 1;
        const int whole = noticeSignEdge + noticeSpacing + line;
        noticeRoom = gapAfterSearch + std::min(whole, width() / 3);
    }
    const int rightmost = std::max(centred, width() - padding - noticeRoom - SearchField::fieldWidth);
    const int searchX =
        std::clamp(padding + m_tabStrip->sizeHint().width() + gapBeforeSearch, centred, rightmost);
    m_search->setGeometry(searchX, (height - searchHeight) / 2, SearchField::fieldWidth, searchHeight);
    const int stripHeight = std::min(height, m_tabStrip->sizeHint().height());
    const int room = std::max(0, searchX - gapBeforeSearch - padding);
    m_tabStrip->setGeometry(padding, (height - stripHeight) / 2, std::min(room, m_tabStrip->sizeHint().width()),
                            stripHeight);

    if (m_notice->isHidden())
        return;
    const int noticeX = searchX + SearchField::fieldWidth + gapAfterSearch;
    const int noticeWidth = std::max(0, width() - padding - noticeX);
    const int textRoom = std::max(0, noticeWidth - noticeSignEdge - noticeSpacing);
    m_noticeText->setText(m_noticeText->fontMetrics().elidedText(m_noticeWhole, Qt::ElideRight, textRoom));
    m_notice->setGeometry(noticeX, 0, noticeWidth, height);
    m_notice->layout()->activate();
}

} // namespace quorin
