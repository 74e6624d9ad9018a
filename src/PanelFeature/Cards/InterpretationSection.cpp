/*
 * A widget that shows one card's interpretation. setInputs turns the card's inputs into an
 * InterpretationSectionInput and rebuilds the scene only when that input changed. relayOut then
 * reuses the SectionButton children, one per scene control, and shows or hides the busy indicator.
 * paintEvent draws the scene's elements, and a tooltip event asks the scene for the text under the
 * pointer. A click on a button goes through trigger to the card's callbacks. SectionAccessible and
 * SectionPartAccessible expose the scene's described parts and rows to assistive tools, and
 * interpretationSectionAccessible hands them out by class name.
 */
#include "PanelFeature/Cards/InterpretationSection.h"

#include "PanelFeature/Cards/CardImageCache.h"
#include "PanelFeature/Cards/CardPainter.h"
#include "PanelFeature/Style/BusyIndicator.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include <cmath>

namespace quorin {

namespace {

// Decides whether a relayout can be skipped. The map picture is compared by presence and then by
// cacheKey only, so two images with the same key count as equal. Two inputs without a picture
// compare equal on that field.
bool sameInput(const InterpretationSectionInput &a, const InterpretationSectionInput &b)
{
    return a.layout == b.layout && a.size == b.size && a.interpretation == b.interpretation
           && a.textContent == b.textContent && a.hasMapSnapshot == b.hasMapSnapshot
           && a.mapPicture.has_value() == b.mapPicture.has_value()
           && (!a.mapPicture || a.mapPicture->cacheKey() == b.mapPicture->cacheKey())
           && a.isMapSnapshotLoading == b.isMapSnapshotLoading && a.isAccessibilityTextSize == b.isAccessibilityTextSize
           && a.isFocused == b.isFocused && a.focusedInterpretationValueIndex == b.focusedInterpretationValueIndex;
}

// Uses the same translation context as the scene file, so both files share one set of translated
// strings.
QString translated(const char *text)
{
    return QCoreApplication::translate("InterpretationSection", text);
}

// ---- accessibility -----------------------------------------------------------

// A described part of the section (the copied text, the map, the swatch), or
// a value row: a container of its two buttons with "Copy conversion" and
// "Paste conversion".
class SectionPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `row` -1: the described part `part` (0 copied text, 1 map, 2 swatch).
    SectionPartAccessible(InterpretationSection *section, int part, qsizetype row)
        : m_section(section)
        , m_part(part)
        , m_row(row)
    {}

    // Uses m_section as a QPointer, so this turns false once the section is destroyed. A row is
    // rechecked against the current scene because a relayout can shrink the row list. Part 1 or 2
    // is valid only while the scene still has a map or a swatch.
    bool isValid() const override
    {
        if (!m_section)
            return false;
        const InterpretationSectionScene &scene = m_section->scene();
        if (m_row >= 0)
            return m_row < scene.rows.size();
        return m_part == 0 || (m_part == 1 && scene.map) || (m_part == 2 && scene.swatch);
    }
    // Has no backing QObject: the interface is reached through the id that SectionAccessible
    // registered for it.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_section ? m_section->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_section.data()); }
    QAccessibleInterface *child(int index) const override
    {
        // Returns the row's buttons in the section's button order, which is copy, then paste, as
        // the layout appends them.
        const QList<SectionButton *> buttons = rowButtons();
        return index >= 0 && index < buttons.size() ? QAccessible::queryAccessibleInterface(buttons.at(index))
                                                    : nullptr;
    }
    int childCount() const override { return int(rowButtons().size()); }
    // Compares objects, so a null child, or a button of another row, yields -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QList<SectionButton *> buttons = rowButtons();
        for (int i = 0; i < buttons.size(); ++i) {
            if (child && child->object() == buttons.at(i))
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override
    {
        if (!isValid())
            return QString();
        const InterpretationSectionScene &scene = m_section->scene();
        if (m_row >= 0) {
            const SectionValueRow &row = scene.rows.at(m_row);
            if (type == QAccessible::Name)
                return row.accessibleName;
            if (type == QAccessible::Value)
                return row.isSelected ? translated("Selected conversion") : QString();
            return QString();
        }
        // The optional map or swatch can be dereferenced here because isValid above has confirmed
        // it exists.
        const InterpretationSectionScene::Described &described = m_part == 0   ? scene.copiedText
                                                                 : m_part == 1 ? *scene.map
                                                                               : *scene.swatch;
        if (type == QAccessible::Name)
            return described.name;
        if (type == QAccessible::Value)
            return described.value;
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const InterpretationSectionScene &scene = m_section->scene();
        // Scene rects are in section coordinates. They are aligned to whole pixels and mapped to
        // screen coordinates, since accessibility rects are global.
        const QRectF local = m_row >= 0    ? scene.rows.at(m_row).rect
                             : m_part == 0 ? scene.copiedText.rect
                             : m_part == 1 ? scene.map->rect
                                           : scene.swatch->rect;
        const QRect aligned = local.toAlignedRect();
        return QRect(m_section->mapToGlobal(aligned.topLeft()), aligned.size());
    }
    QAccessible::Role role() const override
    {
        if (m_row >= 0)
            return QAccessible::Grouping;
        return m_part == 0 ? QAccessible::StaticText : QAccessible::Graphic;
    }
    QAccessible::State state() const override { return {}; }
    // Only value rows expose actions; the copied text, map and swatch return no action interface.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface && m_row >= 0 ? static_cast<QAccessibleActionInterface *>(this)
                                                                  : nullptr;
    }

    QStringList actionNames() const override
    {
        return m_row >= 0 ? QStringList{copyAction(), pasteAction()} : QStringList();
    }
    // Matches the translated action names and routes through copyRow and pasteRow, which check the
    // row against the current scene again.
    void doAction(const QString &name) override
    {
        if (!isValid() || m_row < 0)
            return;
        if (name == copyAction())
            m_section->copyRow(m_row);
        else if (name == pasteAction())
            m_section->pasteRow(m_row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    static QString copyAction() { return translated("Copy conversion"); }
    static QString pasteAction() { return translated("Paste conversion"); }

private:
    // Returns nothing for a described part (row -1). Without the m_row guard, the row -1 buttons
    // (more conversions, paste original, copy original) would be listed as its children.
    QList<SectionButton *> rowButtons() const
    {
        QList<SectionButton *> buttons;
        if (!m_section || m_row < 0)
            return buttons;
        for (SectionButton *button : m_section->buttons()) {
            if (button->control().row == m_row)
                buttons.append(button);
        }
        return buttons;
    }

    QPointer<InterpretationSection> m_section;
    const int m_part;
    const qsizetype m_row;
};

// The section: its headline and notice are the card's painted texts; here
// the copied text, the map or swatch, the rows (with their buttons), then
// the other buttons.
class SectionAccessible final : public QAccessibleWidget {
public:
    explicit SectionAccessible(InterpretationSection *section) : QAccessibleWidget(section, QAccessible::Grouping) {}
    // The part interfaces that child() registered are kept alive by the registry, so they are
    // deleted here by id.
    ~SectionAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Counts the copied text, the optional map and swatch, one entry per row, then every button
    // that belongs to no row.
    int childCount() const override { return int(parts().size() + otherButtons().size()); }
    // Part interfaces are created on first request and cached by their (part, row) key, so
    // repeated queries return the same object. For example, with a map and two rows, parts are
    // {0,-1}, {1,-1}, {-1,0}, {-1,1}; index 4 is the first button that has no row.
    QAccessibleInterface *child(int index) const override
    {
        const QList<std::pair<int, qsizetype>> described = parts();
        if (index < 0)
            return nullptr;
        if (index < described.size()) {
            const auto key = described.at(index);
            auto found = m_ids.find(key);
            if (found == m_ids.end()) {
                found = m_ids.insert(key, QAccessible::registerAccessibleInterface(
                                              new SectionPartAccessible(section(), key.first, key.second)));
            }
            return QAccessible::accessibleInterface(*found);
        }
        const QList<SectionButton *> buttons = otherButtons();
        const qsizetype at = index - described.size();
        return at < buttons.size() ? QAccessible::queryAccessibleInterface(buttons.at(at)) : nullptr;
    }
    // Scans with child(), which may register part interfaces it had not created yet.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }

private:
    InterpretationSection *section() const { return static_cast<InterpretationSection *>(widget()); }
    // The copied text always comes first, then the map, then the swatch, then the rows in scene
    // order.
    QList<std::pair<int, qsizetype>> parts() const
    {
        const InterpretationSectionScene &scene = section()->scene();
        QList<std::pair<int, qsizetype>> listed{{0, -1}};
        if (scene.map)
            listed.append({1, -1});
        if (scene.swatch)
            listed.append({2, -1});
        for (qsizetype row = 0; row < scene.rows.size(); ++row)
            listed.append({-1, row});
        return listed;
    }
    QList<SectionButton *> otherButtons() const
    {
        QList<SectionButton *> buttons;
        for (SectionButton *button : section()->buttons()) {
            if (button->control().row < 0)
                buttons.append(button);
        }
        return buttons;
    }

    // Mutable because the cache is filled from the const child().
    mutable QHash<std::pair<int, qsizetype>, QAccessible::Id> m_ids;
};

// A control: pressing it clicks it at once.
class SectionButtonAccessible final : public QAccessibleWidget {
public:
    explicit SectionButtonAccessible(SectionButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    // click() emits clicked, which reaches InterpretationSection::trigger through the connection
    // made in relayOut.
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<SectionButton *>(widget())->click();
    }
};

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// Matches the namespaced class names and returns null for any other class, leaving it to other
// factories.
QAccessibleInterface *interpretationSectionAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1StringView("quorin::SectionButton") && object && object->isWidgetType())
        return new SectionButtonAccessible(static_cast<SectionButton *>(object));
    if (className == QLatin1StringView("quorin::InterpretationSection") && object && object->isWidgetType())
        return new SectionAccessible(static_cast<InterpretationSection *>(object));
    return nullptr;
}

// ---- the buttons ---------------------------------------------------------------

SectionButton::SectionButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

// The geometry is the aligned layout rect, in the section's coordinates. The tooltip goes through
// plainToolTip, and update() repaints with the new control.
void SectionButton::setControl(const SectionControl &control)
{
    m_control = control;
    setGeometry(control.rect.toAlignedRect());
    setText(control.text);
    setToolTip(plainToolTip(control.toolTip));
    setAccessibleName(control.accessibleName);
    setAccessibleDescription(control.accessibleDescription);
    update();
}

// Draws one of two styles. A control without text is an icon tile. A control with text may have a
// trailing symbol.
void SectionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = QRectF(rect());
    const qreal ratio = devicePixelRatioF();
    const SectionControl &control = m_control;
    if (control.text.isEmpty()) {
        // conversionActionIcon: the symbol at 10 in an 18 square on white 0.08.
        painter.fillPath(rounded(box, 4), PanelTheme::white(0.08));
        // The pixmap is rendered at the device ratio and drawn into a 10 by 10 logical rect
        // centred in the box.
        const QPixmap symbol = SymbolIcons::pixmap(control.symbol, 10, control.color, ratio);
        if (!symbol.isNull())
            painter.drawPixmap(QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), symbol,
                               QRectF(QPointF(0, 0), symbol.size()));
        return;
    }
    // Only text controls can show the highlight: a 30% accent fill behind them.
    if (control.highlighted) {
        QColor behind = PanelTheme::accent();
        behind.setAlphaF(0.3);
        painter.fillPath(rounded(box, 4), behind);
    }
    painter.setFont(control.font);
    painter.setPen(control.color);
    if (control.symbol.isEmpty()) {
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, control.text);
        return;
    }
    // Text, 4, then the symbol at 8.
    painter.drawText(box.adjusted(0, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, control.text);
    const QPixmap symbol = SymbolIcons::pixmap(control.symbol, 8, control.color, ratio);
    if (!symbol.isNull())
        painter.drawPixmap(QRectF(box.right() - 8, box.center().y() - 4, 8, 8), symbol,
                           QRectF(QPointF(0, 0), symbol.size()));
}

// ---- the section ---------------------------------------------------------------

InterpretationSection::InterpretationSection(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

// Precondition: inputs.interpretation is set, or the dereference below fails. The inputs are kept
// so that trigger can reach the card's callbacks later.
void InterpretationSection::setInputs(const ClipCardInputs &inputs, const ClipCardEnvironment &environment)
{
    Q_ASSERT(inputs.interpretation);
    m_inputs = inputs;
    InterpretationSectionInput input{
        .layout = environment.layout,
        .size = QSizeF(size()),
        .interpretation = *inputs.interpretation,
        .textContent = inputs.item.textContent,
        .hasMapSnapshot = inputs.mapSnapshot.has_value(),
        .isMapSnapshotLoading = inputs.isMapSnapshotLoading,
        .isAccessibilityTextSize = environment.isAccessibilityTextSize,
        .isFocused = inputs.isFocused,
        .focusedInterpretationValueIndex = inputs.focusedInterpretationValueIndex,
    };
    // A map picture is requested only for a Map interpretation with a snapshot and an image cache.
    // Its pixel width is ceil(max(width, 50) × ratio): width 300 at ratio 2 gives 600, and width
    // 30 at ratio 1 gives 50.
    if (inputs.mapSnapshot && environment.images && input.interpretation.kind.as<InterpretationKind::Map>()) {
        const int pixels = int(std::ceil(std::max<qreal>(size().width(), 50) * devicePixelRatioF()));
        input.mapPicture = environment.images->image(*inputs.mapSnapshot, pixels);
    }
    // The first call always lays out, because m_laidOut is still empty.
    if (m_laidOut && sameInput(*m_laidOut, input))
        return;
    relayOut(std::move(input));
}

void InterpretationSection::relayOut(InterpretationSectionInput input)
{
    // The input is stored after the layout, both for the next comparison and for relayout on
    // resize.
    m_scene = InterpretationSectionScene::layOut(input);
    m_laidOut = std::move(input);

    // The buttons are kept and re-placed: one of them may be the sender of
    // the action that led here.
    while (m_buttons.size() > m_scene.controls.size()) {
        // Surplus buttons are removed from the end and deleted later, so a button whose clicked
        // signal is still running is not destroyed under it.
        SectionButton *gone = m_buttons.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < m_scene.controls.size(); ++i) {
        if (i == m_buttons.size()) {
            auto *button = new SectionButton(this);
            // The lambda reads button->control() at click time. A reused button therefore triggers
            // the control it was given in the latest layout.
            connect(button, &QAbstractButton::clicked, this, [this, button] { trigger(button->control()); });
            m_buttons.append(button);
        }
        m_buttons.at(i)->setControl(m_scene.controls.at(i));
        m_buttons.at(i)->show();
    }

    // The indicator is created once and then only moved, shown or hidden.
    if (m_scene.busyIndicator) {
        if (!m_busy)
            m_busy = new BusyIndicator(this);
        m_busy->move(m_scene.busyIndicator->topLeft().toPoint());
        m_busy->show();
    } else if (m_busy) {
        m_busy->hide();
    }
    update();
}

void InterpretationSection::trigger(const SectionControl &control)
{
    // Does nothing until setInputs has run. Each callback is called only when it is set.
    if (!m_inputs)
        return;
    switch (control.action) {
    case SectionControl::Action::copyValue:
        copyRow(control.row);
        break;
    case SectionControl::Action::pasteValue:
        pasteRow(control.row);
        break;
    case SectionControl::Action::moreConversions:
        if (m_inputs->showInterpretationDetails)
            m_inputs->showInterpretationDetails();
        break;
    case SectionControl::Action::pasteOriginal:
        if (m_inputs->pasteOriginal)
            m_inputs->pasteOriginal();
        break;
    case SectionControl::Action::copyOriginal:
        if (m_inputs->copyOriginal)
            m_inputs->copyOriginal();
        break;
    }
}

void InterpretationSection::copyRow(qsizetype row)
{
    // The row must exist in the current scene. The callback gets a new InterpretationValue built
    // from the row's value.
    if (m_inputs && row >= 0 && row < m_scene.rows.size() && m_inputs->copyValue)
        m_inputs->copyValue(InterpretationValue(m_scene.rows.at(row).value));
}

void InterpretationSection::pasteRow(qsizetype row)
{
    if (m_inputs && row >= 0 && row < m_scene.rows.size() && m_inputs->pasteValue)
        m_inputs->pasteValue(InterpretationValue(m_scene.rows.at(row).value));
}

void InterpretationSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // Elements are painted in list order, so later ones cover earlier ones.
    for (const CardElement &element : std::as_const(m_scene.elements))
        CardPainter::paintElement(painter, element, ratio);
}

bool InterpretationSection::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // An empty text hides any shown tooltip. The event is reported as handled, so it goes no
        // further.
        const QString text = m_scene.toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(text), this);
        return true;
    }
    // A resize before the first setInputs does nothing. After that, the last input is laid out
    // again with the new size, and the event is still passed on to QWidget.
    if (event->type() == QEvent::Resize && m_laidOut) {
        InterpretationSectionInput input = *m_laidOut;
        input.size = QSizeF(size());
        relayOut(std::move(input));
    }
    return QWidget::event(event);
}

} // namespace quorin
