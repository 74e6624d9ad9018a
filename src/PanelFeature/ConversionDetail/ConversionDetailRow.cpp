/*
 * Builds one result row of the conversion-details page: a semibold label above a selectable value,
 * then Copy and Paste buttons that pass the row's own value to the page's callbacks. A left press
 * is recorded in m_pressedAt, either on the row itself or, through an event filter, on the value's
 * viewport. The matching release then calls onPick. Selection changes only the painting and the
 * accessible value, which a custom accessibility interface reports; the first row built installs
 * it once per process.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailRow.h"

#include "PanelFeature/Cards/InterpretationSectionScene.h"
#include "PanelFeature/ConversionDetail/SelectableText.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "PanelFeature/Style/TextBlock.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

namespace {

// Every row string is looked up under the ConversionDetailView context, so the row shares that
// view's translations.
QString translated(const char *text)
{
    return QCoreApplication::translate("ConversionDetailView", text);
}

// A container labelled label ", " display, valued "Selected conversion" while
// selected; its buttons stay its children.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(ConversionDetailRow *row) : QAccessibleWidget(row, QAccessible::Grouping) {}

    QString text(QAccessible::Text type) const override
    {
        // The factory creates this interface only for ConversionDetailRow objects, so the cast
        // holds.
        const auto *row = static_cast<const ConversionDetailRow *>(widget());
        if (type == QAccessible::Name)
            return translated("%1, %2").arg(row->value().label, row->value().display);
        if (type == QAccessible::Value)
            return row->isSelected() ? translated("Selected conversion") : QString();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface *rowAccessibleFactory(const QString &className, QObject *object)
{
    // Qt passes the class name with its namespace. Returning nullptr leaves the object to other
    // factories or the default interface.
    if (className == QLatin1StringView("quorin::ConversionDetailRow") && object && object->isWidgetType())
        return new RowAccessible(static_cast<ConversionDetailRow *>(object));
    return nullptr;
}

QPushButton *smallButton(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcons::pixmap(symbol, 12, PanelTheme::white(0.9), 2), title, parent);
    // Matches the 12-pixel pixmap, so Qt does not rescale the icon.
    button->setIconSize(QSize(12, 12));
    button->setFont(PanelTheme::font(11));
    // With autoDefault off, Return does not press the focused button as a dialog default. TabFocus
    // means a mouse click does not take the keyboard focus.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

ConversionDetailRow::ConversionDetailRow(qsizetype index, const InterpretationValue &value, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_value(value)
{
    // A function-local static runs its initializer once, so only the first row installs the
    // factory, however many rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(rowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(u"conversion-detail-result-"_qs + QString::number(index));
    // With hover tracking off, the row gets no repaint as the pointer crosses it; it paints
    // nothing for hover.
    setAttribute(Qt::WA_Hover, false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *label = new QLabel(conversionLabelText(value.label), this);
    label->setTextFormat(Qt::PlainText); // a label from the data is never markup
    label->setFont(PanelTheme::font(10, PanelTheme::semibold));
    QPalette labelColours = label->palette();
    labelColours.setColor(QPalette::WindowText, PanelTheme::white(0.48));
    label->setPalette(labelColours);
    texts->addWidget(label);
    m_valueText =
        new SelectableText(value.display, PanelTheme::font(13, QFont::Normal, true), PanelTheme::white(0.94), this);
    // The filter sits on the viewport because the viewport gets the value's mouse events, and this
    // lets a click on the value still pick the row.
    m_valueText->viewport()->installEventFilter(this);
    texts->addWidget(m_valueText);
    layout->addLayout(texts, 1);

    m_copy = smallButton(translated("Copy"), u"doc.on.doc"_qs, this);
    m_copy->setToolTip(plainToolTip(translated("Copy ") + value.label));
    m_paste = smallButton(translated("Paste"), u"arrow.right.doc.on.clipboard"_qs, this);
    m_paste->setToolTip(plainToolTip(translated("Paste ") + value.label));
    m_paste->setProperty("prominent", true);
    layout->addWidget(m_copy, 0, Qt::AlignVCenter);
    layout->addWidget(m_paste, 0, Qt::AlignVCenter);
    // The lambdas read m_value, the row's own copy, so the callbacks get the value however long
    // the caller's value lives.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (onCopy)
            onCopy(m_value);
    });
    connect(m_paste, &QPushButton::clicked, this, [this] {
        if (onPaste)
            onPaste(m_value);
    });
}

void ConversionDetailRow::setSelected(bool selected)
{
    // Setting the same state again neither repaints nor notifies accessibility tools.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // Screen readers hear the same value text that RowAccessible reports.
    QAccessibleValueChangeEvent changed(this, selected ? translated("Selected conversion") : QString());
    QAccessible::updateAccessibility(&changed);
}

void ConversionDetailRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    // An unselected row gets only a faint white fill. A selected row gets an accent tint and a
    // 1-pixel accent border.
    if (!m_selected) {
        painter.fillPath(box, PanelTheme::white(0.045));
        return;
    }
    QColor fill = PanelTheme::accent();
    fill.setAlphaF(0.22);
    painter.fillPath(box, fill);
    QColor border = PanelTheme::accent();
    border.setAlphaF(0.9);
    painter.setPen(QPen(border, 1));
    // Insetting the rect by half a pixel and the radius to 7.5 keeps the 1-pixel pen inside the
    // widget and along the fill's 8-pixel curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

void ConversionDetailRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The position only marks that a left press began on the row; a release on the row itself does
    // not measure how far the pointer moved.
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void ConversionDetailRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is cleared on every release, so a release without a press of its own on the row
    // never picks.
    const std::optional<QPoint> pressedAt = std::exchange(m_pressedAt, std::nullopt);
    // Releasing outside the row after dragging off it cancels the pick.
    if (event->button() != Qt::LeftButton || !pressedAt || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    if (onPick)
        onPick();
}

bool ConversionDetailRow::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the value picks the row; a drag across it selects text.
    if (watched == m_valueText->viewport()) {
        // Example: with a drag distance of 10, a release 3 across and 4 down (7) picks the row,
        // while 8 and 5 (13) only selects text.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() == Qt::LeftButton)
                m_pressedAt = press->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressedAt) {
            const auto *release = static_cast<QMouseEvent *>(event);
            const QPoint moved = release->position().toPoint() - *std::exchange(m_pressedAt, std::nullopt);
            if (release->button() == Qt::LeftButton && moved.manhattanLength() < QApplication::startDragDistance()
                && onPick)
                onPick();
        }
    }
    // Nothing is filtered out, so the viewport still gets every event and text selection works
    // alongside picking.
    return QWidget::eventFilter(watched, event);
}

} // namespace quorin
