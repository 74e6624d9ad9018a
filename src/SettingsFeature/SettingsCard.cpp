#include "SettingsFeature/SettingsCard.h"

#include "SettingsFeature/SettingsBranding.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorin {

namespace {

// Room around the panel for its shadow (radius 4, 2 down).
constexpr int shadowMargin = 5;

// The card's rounded panel: card fill, hairline border at 0.7 and a faint
// shadow.
class CardPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF panel = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        constexpr qreal radius = 12;
        painter.setPen(Qt::NoPen);
        for (int layer = 0; layer < 4; ++layer) {
            QPainterPath shadow;
            const qreal grow = layer + 1;
            shadow.addRoundedRect(panel.translated(0, 2).adjusted(-grow, -grow, grow, grow), radius + grow,
                                  radius + grow);
            painter.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.06 / 4)));
        }
        QPainterPath shape;
        shape.addRoundedRect(panel, radius, radius);
        painter.fillPath(shape, Brand::cardBackground(palette()));
        QColor border = Brand::hairline(palette());
        border.setAlphaF(0.7f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(QPainterPath(shape).translated(0, 0));
    }
};

} // namespace

SettingsCard::SettingsCard(std::optional<QString> title, std::optional<QString> footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7 - shadowMargin); // the panel keeps its shadow room inside

    if (title) {
        m_title = new QLabel(title->toUpper(), this);
        QFont font = TextStyle::caption();
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        m_title->setFont(font);
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, Brand::blue());
        m_title->setPalette(palette);
        m_title->setContentsMargins(6, 0, 0, 0);
        layout->addWidget(m_title);
    }

    m_panel = new CardPanel(this);
    m_rows = new QVBoxLayout(m_panel);
    m_rows->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    m_rows->setSpacing(0);
    layout->addWidget(m_panel);

    m_footer = new QLabel(this);
    m_footer->setFont(TextStyle::caption());
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(6, 0, 6, 0);
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_footer);
    setFooter(footer);
}

void SettingsCard::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

void SettingsCard::setFooter(const std::optional<QString> &footer)
{
    m_footer->setText(footer.value_or(QString()));
    m_footer->setVisible(footer.has_value());
}

} // namespace quorin
