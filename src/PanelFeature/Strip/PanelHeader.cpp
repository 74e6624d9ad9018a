#include "PanelFeature/Strip/PanelHeader.h"

#include "PanelFeature/Strip/SearchField.h"

#include <QEvent>

#include <algorithm>

namespace quorin {

namespace {

constexpr int padding = 16;
constexpr int gapBeforeSearch = 8;

} // namespace

PanelHeader::PanelHeader(QWidget *tabStrip, SearchField *search, QWidget *parent)
    : QWidget(parent)
    , m_tabStrip(tabStrip)
    , m_search(search)
{
    setFixedHeight(height);
    m_tabStrip->setParent(this);
    m_search->setParent(this);
    place();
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
    const int searchX = (width() - SearchField::fieldWidth) / 2;
    m_search->setGeometry(searchX, (height - searchHeight) / 2, SearchField::fieldWidth, searchHeight);
    const int stripHeight = std::min(height, m_tabStrip->sizeHint().height());
    const int room = std::max(0, searchX - gapBeforeSearch - padding);
    m_tabStrip->setGeometry(padding, (height - stripHeight) / 2, std::min(room, m_tabStrip->sizeHint().width()),
                            stripHeight);
}

} // namespace quorin
