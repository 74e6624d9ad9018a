#include "PanelFeature/Strip/SearchField.h"

#include "PanelFeature/Model/PanelModel.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace quorin {

SearchField::SearchField(PanelModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedWidth(fieldWidth);
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);

    m_icon = new QLabel(this);
    m_icon->setPixmap(SymbolIcons::pixmap(u"magnifyingglass", 12, PanelTheme::white(0.6), devicePixelRatioF()));
    m_icon->setFixedSize(12, 12);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Search"));
    m_edit->setFont(PanelTheme::font(13));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = m_edit->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::PlaceholderText, PanelTheme::white(0.5));
    m_edit->setPalette(colours);
    m_edit->setAutoFillBackground(false);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);

    // Only the user's edits go to the model.
    connect(m_edit, &QLineEdit::textEdited, &m_model, &PanelModel::setSearchText);
    connect(&m_model, &PanelModel::searchTextChanged, this, &SearchField::showModelText);
    showModelText();
}

void SearchField::showModelText()
{
    // An equal text keeps the caret where it is.
    if (m_edit->text() != m_model.searchText())
        m_edit->setText(m_model.searchText());
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelTheme::white(0.1));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace quorin
