#include "PanelFeature/TabStrip/TabStripView.h"

#include "Core/Graphemes.h"
#include "Menus/MenuEntry.h"
#include "Menus/ModelMenu.h"
#include "PanelFeature/Model/PanelModel.h"
#include "PanelFeature/Model/TabPresentation.h"
#include "PanelFeature/Popovers/PopoverForm.h"
#include "PanelFeature/Popovers/PopoverHost.h"
#include "PanelFeature/Popovers/SwatchRow.h"
#include "PanelFeature/Style/PanelMaterial.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/HexColor.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <unordered_map>

namespace quorin {

namespace {

constexpr int spacing = 8;
constexpr int addButtonEdge = 26;
constexpr int chipInsetX = 12;
constexpr int chipInsetY = 6;
constexpr int dotEdge = 9;
constexpr int dotGap = 6;
// The title of the chip of the left-out pinboards.
constexpr QChar moreTitle(0x22EF);

// Past this width the strip's size hint stops counting chips: no screen is
// that wide, and the count stays bounded with any number of pinboards.
constexpr int widestHint = 16384;
// A pinboard's title is cut past this width even where the row has room:
// one long name does not crowd out the others.
constexpr int widestTitle = 160;

QFont chipFont()
{
    return PanelTheme::font(12, PanelTheme::semibold);
}

// A chip's title at full width, in whole pixels around the exact width,
// which the cut compares with.
int naturalTitleWidth(const QFontMetricsF &metrics, const QString &title)
{
    return qCeil(metrics.horizontalAdvance(title));
}

// Three characters and "…" (the whole title when that is no longer).
int minimumTitleWidth(const QFontMetricsF &metrics, const QString &title)
{
    if (title.isEmpty())
        return 0;
    const qsizetype first = graphemePrefixLength(title, 3);
    const QString shortest = first < title.size() ? title.left(first) + QChar(0x2026) : title;
    return std::min(naturalTitleWidth(metrics, title), qCeil(metrics.horizontalAdvance(shortest)));
}

// The chip around a title of `titleWidth`.
int chipWidth(const TabChip &chip, int titleWidth)
{
    const int dot = chip.colorHex ? dotEdge + dotGap : 0;
    return chipInsetX + dot + titleWidth + chipInsetX;
}

bool isPinboardChip(const TabChip &chip)
{
    return chip.tab.pinboardID().has_value();
}

// The widest a chip's title is drawn: whole, or a pinboard's cut to
// widestTitle.
int fullTitleWidth(const QFontMetricsF &metrics, const TabChip &chip)
{
    const int whole = naturalTitleWidth(metrics, chip.title);
    return isPinboardChip(chip) ? std::min(whole, widestTitle) : whole;
}

// A capsule inside `rect`, its outline `inset` inside the edge.
QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const qreal radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Whether the drag is one the strip takes: a card's, by its types.
bool acceptsDrag(QDropEvent &event)
{
    if (event.mimeData() && TabStripState::carriesCardDragType(*event.mimeData())) {
        event.acceptProposedAction();
        return true;
    }
    event.ignore();
    return false;
}

// The capsule of a chip in its look: the fill, and the border inside the
// edge.
void paintCapsule(QPainter &painter, const QRectF &bounds, const TabStripState::ChipLook &look)
{
    painter.fillPath(capsule(bounds), PanelTheme::white(look.backgroundOpacity));
    if (look.borderOpacity > 0) {
        const qreal half = look.borderWidth / 2;
        painter.setPen(QPen(PanelTheme::white(look.borderOpacity), look.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule(bounds.adjusted(half, half, -half, -half)));
    }
}

// Whether a release of the left button ends a click that began with a press
// inside `widget` (`pressed`, which it clears).
bool endsClick(const QWidget &widget, QMouseEvent &event, bool &pressed)
{
    const bool click =
        pressed && event.button() == Qt::LeftButton && widget.rect().contains(event.position().toPoint());
    pressed = false;
    event.accept();
    return click;
}

} // namespace

// --- Chip -------------------------------------------------------------------

TabStripView::Chip::Chip(TabStripView &strip, TabChip value)
    : QWidget(&strip)
    , m_strip(strip)
    , m_value(std::move(value))
{
    setFocusPolicy(Qt::NoFocus);
    setFont(chipFont());
    setAcceptDrops(isPinboard());
    setAccessibleName(m_value.title);
}

void TabStripView::Chip::setValue(TabChip value)
{
    if (value == m_value)
        return;
    m_value = std::move(value);
    setAccessibleName(m_value.title);
    update();
}

bool TabStripView::Chip::isPinboard() const
{
    return m_value.tab.pinboardID().has_value();
}

QString TabStripView::Chip::shownTitle() const
{
    if (!m_titleWidth)
        return m_value.title;
    return fontMetrics().elidedText(m_value.title, Qt::ElideRight, *m_titleWidth);
}

int TabStripView::Chip::titleNaturalWidth() const
{
    return naturalTitleWidth(QFontMetricsF(font()), m_value.title);
}

int TabStripView::Chip::titleMinimumWidth() const
{
    return minimumTitleWidth(QFontMetricsF(font()), m_value.title);
}

int TabStripView::Chip::widthFor(int titleWidth) const
{
    return chipWidth(m_value, titleWidth);
}

int TabStripView::Chip::chipHeight() const
{
    return fontMetrics().height() + 2 * chipInsetY;
}

void TabStripView::Chip::setTitleWidth(std::optional<int> width)
{
    m_titleWidth = width;
    // A cut title is read whole in the tooltip.
    setToolTip(width ? m_value.title : QString());
    update();
}

TabStripState::ChipLook TabStripView::Chip::look() const
{
    return TabStripState::chipLook(m_strip.state().isTargeted(m_value), m_value.isSelected);
}

void TabStripView::Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, QRectF(rect()), look());
    qreal x = chipInsetX;
    if (m_value.colorHex) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromHex(*m_value.colorHex, PanelTheme::standardGrey()));
        painter.drawEllipse(QRectF(x, (height() - dotEdge) / 2.0, dotEdge, dotEdge));
        x += dotEdge + dotGap;
    }
    painter.setPen(PanelTheme::white());
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x - chipInsetX + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());
}

void TabStripView::Chip::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TabStripView::Chip::mouseReleaseEvent(QMouseEvent *event)
{
    if (endsClick(*this, *event, m_pressed))
        m_strip.m_state->select(m_value);
}

void TabStripView::Chip::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (isPinboard())
        m_strip.showMenu(m_value, event->globalPos());
}

// The history chip takes no drop.
void TabStripView::Chip::dragEnterEvent(QDragEnterEvent *event)
{
    if (!isPinboard())
        event->ignore();
    else if (acceptsDrag(*event))
        m_strip.m_state->setChipTargeted(*m_value.tab.pinboardID(), true);
}

void TabStripView::Chip::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isPinboard())
        event->ignore();
    else
        acceptsDrag(*event);
}

void TabStripView::Chip::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    if (isPinboard())
        m_strip.m_state->setChipTargeted(*m_value.tab.pinboardID(), false);
}

void TabStripView::Chip::dropEvent(QDropEvent *event)
{
    if (isPinboard() && event->mimeData() && m_strip.m_state->dropOnChip(*event->mimeData(), *m_value.tab.pinboardID()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- "⋯" --------------------------------------------------------------------

TabStripView::MoreChip::MoreChip(TabStripView &strip) : QWidget(&strip), m_strip(strip)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(chipFont());
    setAcceptDrops(true);
    setAccessibleName(tr("More Pinboards"));
    hide();
}

QSize TabStripView::MoreChip::sizeHint() const
{
    const int title = qCeil(QFontMetricsF(font()).horizontalAdvance(QString(moreTitle)));
    return {chipInsetX + title + chipInsetX, fontMetrics().height() + 2 * chipInsetY};
}

void TabStripView::MoreChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    paintCapsule(painter, bounds, TabStripState::chipLook(m_targeted, false));
    painter.setPen(PanelTheme::white());
    painter.setFont(font());
    painter.drawText(bounds, Qt::AlignCenter, QString(moreTitle));
}

void TabStripView::MoreChip::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TabStripView::MoreChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (endsClick(*this, *event, m_pressed))
        m_strip.showLeftOutMenu(nullptr);
}

void TabStripView::MoreChip::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(*event)) {
        m_targeted = true;
        update();
    }
}

void TabStripView::MoreChip::dragMoveEvent(QDragMoveEvent *event)
{
    acceptsDrag(*event);
}

void TabStripView::MoreChip::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_targeted = false;
    update();
}

void TabStripView::MoreChip::dropEvent(QDropEvent *event)
{
    m_targeted = false;
    update();
    if (!event->mimeData() || !TabStripState::carriesCardDragType(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The drag's data goes with the drop: the menu keeps a copy.
    auto dropped = std::make_shared<QMimeData>();
    for (const QString &format : event->mimeData()->formats())
        dropped->setData(format, event->mimeData()->data(format));
    event->acceptProposedAction();
    // Once the drop has ended.
    QMetaObject::invokeMethod(
        &m_strip,
        [strip = QPointer<TabStripView>(&m_strip), dropped] {
            if (strip)
                strip->showLeftOutMenu(dropped);
        },
        Qt::QueuedConnection);
}

// --- "+" --------------------------------------------------------------------

TabStripView::AddButton::AddButton(TabStripView &strip) : QWidget(&strip), m_strip(strip)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(addButtonEdge, addButtonEdge);
    setAcceptDrops(true);
    setAccessibleName(tr("New Pinboard"));
}

void TabStripView::AddButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool targeted = m_strip.m_state->addButtonTargeted();
    const QRectF bounds = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelTheme::white(targeted ? 0.24 : 0.08));
    painter.drawEllipse(bounds);
    if (targeted) {
        painter.setPen(QPen(PanelTheme::white(0.45), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(bounds.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    const QPixmap plus = SymbolIcons::pixmap(u"plus", 12, PanelTheme::white(0.85), devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - 12) / 2.0, (height() - 12) / 2.0), plus);
}

void TabStripView::AddButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TabStripView::AddButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (endsClick(*this, *event, m_pressed))
        m_strip.m_state->beginCreate(std::nullopt);
}

void TabStripView::AddButton::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(*event))
        m_strip.m_state->setAddButtonTargeted(true);
}

void TabStripView::AddButton::dragMoveEvent(QDragMoveEvent *event)
{
    acceptsDrag(*event);
}

void TabStripView::AddButton::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_strip.m_state->setAddButtonTargeted(false);
}

void TabStripView::AddButton::dropEvent(QDropEvent *event)
{
    if (event->mimeData() && m_strip.m_state->dropOnAddButton(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- The strip ----------------------------------------------------------------

TabStripView::TabStripView(PanelModel &model, std::function<void(bool isEditing)> onInlineEditorChanged,
                           PopoverHost &popovers, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_popovers(popovers)
    , m_state(new TabStripState(model, std::move(onInlineEditorChanged), this))
    , m_moreChip(new MoreChip(*this))
    , m_addButton(new AddButton(*this))
{
    setFocusPolicy(Qt::NoFocus);
    m_state->onChanged = [this] { stateChanged(); };
    for (const auto signal : {&PanelModel::tabsChanged, &PanelModel::selectedTabChanged, &PanelModel::pinboardsChanged})
        connect(&m_model, signal, this, &TabStripView::reload);
    reload();
}

TabStripView::~TabStripView()
{
    m_state->onChanged = {};
}

QList<TabStripView::Chip *> TabStripView::chips() const
{
    return QList<Chip *>(m_chips.cbegin(), m_chips.cend());
}

TabStripView::Chip *TabStripView::chip(const PanelTab &tab) const
{
    const auto found =
        std::find_if(m_chips.cbegin(), m_chips.cend(), [&](const Chip *chip) { return chip->value().tab == tab; });
    return found == m_chips.cend() ? nullptr : *found;
}

void TabStripView::reload()
{
    m_values = m_model.chips();
    m_state->chipsChanged(m_values);
    updateGeometry();
    // The header places the strip by its size hint; it is told also while
    // the panel is hidden.
    if (QWidget *header = parentWidget())
        QCoreApplication::postEvent(header, new QEvent(QEvent::LayoutRequest));
    layOut();
}

QFont TabStripView::measuredFont() const
{
    // What each chip's font resolves to, as a child of this strip.
    return chipFont().resolve(font());
}

QSize TabStripView::sizeHint() const
{
    const QFont font = measuredFont();
    const QFontMetricsF metrics(font);
    int width = addButtonEdge;
    for (const TabChip &value : m_values) {
        if (width >= widestHint)
            break;
        width += chipWidth(value, fullTitleWidth(metrics, value)) + spacing;
    }
    const int chipHeight = m_values.isEmpty() ? 0 : QFontMetrics(font).height() + 2 * chipInsetY;
    return {std::min(width, widestHint), std::max(addButtonEdge, chipHeight)};
}

QSize TabStripView::minimumSizeHint() const
{
    return {addButtonEdge, sizeHint().height()};
}

void TabStripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TabStripView::layOut()
{
    const int available = width();
    const qsizetype count = m_values.size();
    const QFontMetricsF metrics(measuredFont());
    const int moreWidth = m_moreChip->sizeHint().width();

    // Only the chips that can show are measured: as many as the row holds
    // at their shortest, and the selected one, whatever the number of
    // pinboards.
    struct Measure {
        int whole;   // the title uncut
        int natural; // as drawn with room to spare (fullTitleWidth)
        int minimum;
    };
    std::unordered_map<qsizetype, Measure> measured;
    const auto measure = [&](qsizetype i) -> const Measure & {
        auto found = measured.find(i);
        if (found == measured.end()) {
            const TabChip &value = m_values.at(i);
            const int natural = fullTitleWidth(metrics, value);
            found = measured
                        .emplace(i, Measure{naturalTitleWidth(metrics, value.title), natural,
                                            std::min(natural, minimumTitleWidth(metrics, value.title))})
                        .first;
        }
        return found->second;
    };
    // A chip's width with its title cut to `titleWidth` (pinboards only), or
    // whole.
    const auto widthAt = [&](qsizetype i, std::optional<int> titleWidth) {
        const TabChip &value = m_values.at(i);
        const Measure &size = measure(i);
        int title = size.natural;
        if (titleWidth && isPinboardChip(value))
            title = std::max(size.minimum, std::min(title, *titleWidth));
        return chipWidth(value, title);
    };
    // Whether every chip fits, each at `titleWidth`; stops at the first
    // that does not.
    const auto allFit = [&](std::optional<int> titleWidth) {
        int sum = addButtonEdge;
        for (qsizetype i = 0; i < count; ++i) {
            sum += widthAt(i, titleWidth) + spacing;
            if (sum > available)
                return false;
        }
        return true;
    };

    // Whole titles; else every pinboard title cut to the widest common width
    // that fits, no shorter than three characters and "…"; else pinboard
    // chips left out from the end, never the selected one, and "⋯" for them.
    std::vector<qsizetype> shown;
    std::optional<int> titleWidth;
    bool leftOut = false;
    if (allFit(std::nullopt)) {
        for (qsizetype i = 0; i < count; ++i)
            shown.push_back(i);
    } else {
        if (allFit(0)) {
            for (qsizetype i = 0; i < count; ++i)
                shown.push_back(i);
        } else {
            // The chips that always show and "⋯", then the others from the
            // start for as long as they fit at their shortest.
            leftOut = true;
            const auto alwaysShows = [&](qsizetype i) {
                const TabChip &value = m_values.at(i);
                return !isPinboardChip(value) || value.isSelected;
            };
            int sum = addButtonEdge + moreWidth + spacing;
            for (qsizetype i = 0; i < count; ++i) {
                if (alwaysShows(i))
                    sum += widthAt(i, 0) + spacing;
            }
            bool full = false;
            for (qsizetype i = 0; i < count; ++i) {
                if (alwaysShows(i)) {
                    shown.push_back(i);
                } else if (!full && sum + widthAt(i, 0) + spacing <= available) {
                    sum += widthAt(i, 0) + spacing;
                    shown.push_back(i);
                } else {
                    full = true;
                }
            }
        }
        const auto shownFit = [&](int width) {
            int sum = addButtonEdge + (leftOut ? moreWidth + spacing : 0);
            for (const qsizetype i : shown)
                sum += widthAt(i, width) + spacing;
            return sum <= available;
        };
        int low = 0;
        int high = 0;
        for (const qsizetype i : shown)
            high = std::max(high, measure(i).natural);
        // The widest common width that fits; 0 (every title at its shortest)
        // when none does.
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (shownFit(middle))
                low = middle;
            else
                high = middle - 1;
        }
        titleWidth = low;
    }

    // The widgets of the chips shown, kept for the tabs that had one; the
    // others go.
    std::vector<Chip *> previous = std::move(m_chips);
    m_chips.clear();
    m_chips.reserve(shown.size());
    int x = 0;
    for (const qsizetype i : shown) {
        const TabChip &value = m_values.at(i);
        const auto kept = std::find_if(previous.begin(), previous.end(),
                                       [&](const Chip *chip) { return chip && chip->value().tab == value.tab; });
        Chip *chip = nullptr;
        if (kept != previous.end()) {
            chip = std::exchange(*kept, nullptr);
            chip->setValue(value);
        } else {
            chip = new Chip(*this, value);
        }
        m_chips.push_back(chip);
        const Measure &size = measure(i);
        int title = size.natural;
        if (titleWidth && isPinboardChip(value))
            title = std::max(size.minimum, std::min(title, *titleWidth));
        chip->setTitleWidth(title < size.whole ? std::optional(title) : std::nullopt);
        const int width = widthAt(i, titleWidth);
        const int chipHeight = chip->chipHeight();
        chip->setGeometry(x, (height() - chipHeight) / 2, width, chipHeight);
        chip->show();
        x += width + spacing;
    }
    for (Chip *gone : previous) {
        if (!gone)
            continue;
        gone->hide();
        gone->deleteLater();
    }
    m_moreChip->setVisible(leftOut);
    if (leftOut) {
        const QSize more = m_moreChip->sizeHint();
        m_moreChip->setGeometry(x, (height() - more.height()) / 2, more.width(), more.height());
        x += more.width() + spacing;
    }
    m_addButton->move(x, (height() - addButtonEdge) / 2);
}

QList<TabChip> TabStripView::leftOutChips() const
{
    QList<TabChip> leftOut;
    for (const TabChip &value : m_values) {
        if (!chip(value.tab))
            leftOut.append(value);
    }
    return leftOut;
}

std::unique_ptr<QMenu> TabStripView::leftOutMenu(std::function<void(const TabChip &chip)> choose)
{
    QList<MenuEntry> entries;
    for (const TabChip &chip : leftOutChips()) {
        MenuEntry entry = MenuEntry::item(chip.title, [choose, chip] { choose(chip); });
        entry.swatch = colorFromHex(chip.colorHex.value_or(QString()), PanelTheme::standardGrey());
        entries.append(std::move(entry));
    }
    return std::make_unique<ModelMenu>(entries, PanelMaterial::palette(), this);
}

void TabStripView::showLeftOutMenu(std::shared_ptr<const QMimeData> dropped)
{
    if (!m_moreChip->isVisible())
        return;
    const QPointer<TabStripView> weak(this);
    std::unique_ptr<QMenu> menu = leftOutMenu([weak, dropped](const TabChip &chip) {
        if (!weak)
            return;
        if (dropped && chip.tab.pinboardID())
            weak->m_state->dropOnChip(*dropped, *chip.tab.pinboardID());
        else
            weak->m_state->select(chip);
    });
    popUp(std::move(menu), m_moreChip->mapToGlobal(QPoint(0, m_moreChip->height())));
}

// A form whose state ended closes at once; the next one opens afresh, also
// while the closed one still waits to be deleted.
void TabStripView::stateChanged()
{
    for (Chip *chip : m_chips)
        chip->update();
    m_addButton->update();

    if (m_state->showingCreate() && !m_createPopover)
        openCreate();
    else if (!m_state->showingCreate() && m_createPopover)
        std::exchange(m_createPopover, nullptr)->closeQuietly();
    if (m_state->renameTarget() && !m_renamePopover)
        openRename();
    else if (!m_state->renameTarget() && m_renamePopover)
        std::exchange(m_renamePopover, nullptr)->closeQuietly();
    if (m_state->deleteTarget() && !m_deletePopover)
        openDeleteConfirmation();
    else if (!m_state->deleteTarget() && m_deletePopover)
        std::exchange(m_deletePopover, nullptr)->closeQuietly();
}

std::unique_ptr<QMenu> TabStripView::menuFor(const TabChip &chip)
{
    if (!chip.tab.pinboardID())
        return nullptr;
    const QPointer<TabStripView> weak(this);
    QList<MenuEntry> colors;
    for (const PinboardPaletteChoice &choice : PinboardPalette::choices()) {
        MenuEntry entry = MenuEntry::item(choice.name, [weak, chip, hex = choice.hex] {
            if (weak)
                weak->m_state->recolor(chip, hex);
        });
        entry.swatch = colorFromHex(choice.hex, PanelTheme::standardGrey());
        entry.checked = TabStripState::showsCheckmark(chip, choice.hex);
        colors.append(std::move(entry));
    }
    MenuEntry remove = MenuEntry::item(tr("Delete"), [weak, chip] {
        if (weak)
            weak->m_state->beginDelete(chip);
    });
    remove.destructive = true;
    const QList<MenuEntry> entries{
        MenuEntry::item(tr("Rename"),
                        [weak, chip] {
                            if (weak)
                                weak->m_state->beginRename(chip);
                        }),
        MenuEntry::menu(tr("Change Color"), colors),
        remove,
    };
    return std::make_unique<ModelMenu>(entries, PanelMaterial::palette(), this);
}

void TabStripView::showMenu(const TabChip &chip, const QPoint &globalPosition)
{
    std::unique_ptr<QMenu> menu = menuFor(chip);
    if (menu)
        popUp(std::move(menu), globalPosition);
}

void TabStripView::popUp(std::unique_ptr<QMenu> menu, const QPoint &globalPosition)
{
    if (m_menu)
        m_menu->close();
    m_menu = menu.release();
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_menu, &QMenu::aboutToHide, this, &TabStripView::menuClosed, Qt::QueuedConnection);
    m_menu->popup(globalPosition);
}

void TabStripView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_menu)
        m_menu->close();
}

void TabStripView::openRename()
{
    const TabStripState::PinboardRef target = *m_state->renameTarget();
    auto form = std::make_unique<QWidget>();
    QVBoxLayout *stack = PopoverForm::stack(*form, 12);
    stack->addWidget(PopoverForm::title(tr("Rename Pinboard")));
    QLineEdit *field = PopoverForm::field(tr("Name"), 200);
    field->setText(m_state->renameText());
    stack->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *save = PopoverForm::button(tr("Save"));
    save->setDefault(true);
    row->addWidget(save);
    stack->addLayout(row);

    TabStripState *const state = m_state;
    connect(field, &QLineEdit::textEdited, state, &TabStripState::setRenameText);
    connect(save, &QPushButton::clicked, state, &TabStripState::commitRename);
    const Chip *anchor = chip(PanelTab::pinboard(target.id));
    const QRect anchorRect = anchor && anchor->isVisible() ? QRect(anchor->mapToGlobal(QPoint()), anchor->size())
                                                           : QRect(mapToGlobal(QPoint()), size());
    const QPointer<TabStripState> weak(state);
    m_renamePopover = &m_popovers.open(std::move(form), save, anchorRect, [weak] {
        if (weak && weak->renameTarget())
            weak->dismissRename();
    });
}

void TabStripView::openCreate()
{
    auto form = std::make_unique<QWidget>();
    QVBoxLayout *stack = PopoverForm::stack(*form, 12);
    stack->addWidget(PopoverForm::title(tr("New Pinboard")));
    QLineEdit *field = PopoverForm::field(tr("Name"), 200);
    field->setText(m_state->createName());
    stack->addWidget(field);
    if (m_state->createContainingItem())
        stack->addWidget(PopoverForm::note(tr("The dragged item will be added to this pinboard.")));
    auto *swatches = new SwatchRow;
    swatches->setChosen(m_state->createColor());
    stack->addWidget(swatches);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *create = PopoverForm::button(tr("Create"));
    create->setDefault(true);
    row->addWidget(create);
    stack->addLayout(row);

    TabStripState *const state = m_state;
    connect(field, &QLineEdit::textEdited, state, &TabStripState::setCreateName);
    connect(swatches, &SwatchRow::chosenChanged, state, &TabStripState::setCreateColor);
    connect(create, &QPushButton::clicked, state, &TabStripState::commitCreate);
    const QPointer<TabStripState> weak(state);
    m_createPopover = &m_popovers.open(std::move(form), create,
                                       QRect(m_addButton->mapToGlobal(QPoint()), m_addButton->size()), [weak] {
                                           if (weak && weak->showingCreate())
                                               weak->dismissCreate();
                                       });
}

void TabStripView::openDeleteConfirmation()
{
    const TabStripState::PinboardRef target = *m_state->deleteTarget();
    auto form = std::make_unique<QWidget>();
    QVBoxLayout *stack = PopoverForm::stack(*form, 12);
    stack->addWidget(PopoverForm::title(tr("Delete Pinboard")));
    stack->addWidget(PopoverForm::note(tr("Its items stay in your clipboard history.")));
    auto *row = new QHBoxLayout;
    row->addStretch();
    // The focus starts on "Cancel": a stray Return deletes nothing. Tab moves
    // between the two, and Return or Space presses the focused one.
    QPushButton *cancel = PopoverForm::button(tr("Cancel"));
    QPushButton *remove = PopoverForm::button(ModelMenu::actionText(TabStripState::deleteButtonText(target.name)));
    for (QPushButton *button : {cancel, remove}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(true);
        row->addWidget(button);
    }
    QPalette destructive = remove->palette();
    destructive.setColor(QPalette::ButtonText, ModelMenu::destructiveColor());
    remove->setPalette(destructive);
    stack->addLayout(row);

    TabStripState *const state = m_state;
    connect(cancel, &QPushButton::clicked, state, &TabStripState::cancelDelete);
    connect(remove, &QPushButton::clicked, state, &TabStripState::confirmDelete);
    const QPointer<TabStripState> weak(state);
    m_deletePopover = &m_popovers.open(std::move(form), nullptr, QRect(mapToGlobal(QPoint()), size()), [weak] {
        if (weak && weak->deleteTarget())
            weak->cancelDelete();
    });
    cancel->setFocus(Qt::PopupFocusReason);
}

} // namespace quorin
