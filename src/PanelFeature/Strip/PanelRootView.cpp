#include "PanelFeature/Strip/PanelRootView.h"

#include "Core/TrimmedText.h"
#include "Menus/ModelMenu.h"
#include "PanelFeature/Cards/CardImageCache.h"
#include "PanelFeature/Cards/CardMenu.h"
#include "PanelFeature/Cards/ClipCardView.h"
#include "PanelFeature/Model/PanelModel.h"
#include "PanelFeature/Model/TabPresentation.h"
#include "PanelFeature/Popovers/ImageConversionForm.h"
#include "PanelFeature/Popovers/NewPinboardForm.h"
#include "PanelFeature/Popovers/PopoverHost.h"
#include "PanelFeature/Popovers/SnippetNamingForm.h"
#include "PanelFeature/Strip/CardStripView.h"
#include "PanelFeature/Strip/PanelHeader.h"
#include "PanelFeature/Strip/SearchField.h"
#include "PanelFeature/Style/PanelMaterial.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "PanelFeature/TabStrip/TabStripView.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin {

PanelRootView::PanelRootView(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.model);
    PanelModel *const model = m_inputs.model;
    m_forms.newPinboardColor = PinboardPalette::defaultColor();
    setPalette(PanelMaterial::palette());
    // Popups take the panel's palette with them.
    setAttribute(Qt::WA_WindowPropagation);
    setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_popovers = new PopoverHost(*this);
    m_tabStrip = new TabStripView(
        *model, [this](bool open) { inlineEditorChanged(open); }, *m_popovers);
    // Whatever the panel opened gives the keys back to the search when it
    // closes (a popover's own field had them meanwhile).
    connect(m_popovers, &PopoverHost::closed, this, &PanelRootView::focusSearch);
    connect(m_tabStrip, &TabStripView::menuClosed, this, &PanelRootView::focusSearch);
    m_search = new SearchField(*model);
    m_header = new PanelHeader(m_tabStrip, m_search, this);
    layout->addWidget(m_header);
    m_header->setNotice(model->headerNotice());
    for (const auto changed :
         {&PanelModel::captureNoticeChanged, &PanelModel::pasteNoticeChanged, &PanelModel::deletionFailureChanged})
        connect(model, changed, this, [this, model] { m_header->setNotice(model->headerNotice()); });

    auto *separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, PanelTheme::white(0.08));
    separator->setPalette(line);
    layout->addWidget(separator);

    m_images = std::make_unique<CardImageCache>(m_inputs.decoding);
    auto environment = std::make_shared<ClipCardEnvironment>();
    environment->layout = m_inputs.cardLayout;
    environment->appIcon = m_inputs.appIcon;
    environment->favicon = m_inputs.favicon;
    environment->linkImage = m_inputs.linkImage;
    environment->thumbnail = m_inputs.thumbnail;
    environment->clock = m_inputs.clock;
    environment->locale = QLocale();
    environment->quickPasteModifier = m_inputs.quickPasteModifier;
    environment->network = m_inputs.network;
    environment->images = m_images.get();
    m_context = std::make_shared<ClipCardWrapperContext>();
    m_context->model = model;
    m_context->dragProvider = m_inputs.dragProvider;
    m_context->onDragStarted = m_inputs.onDragStarted;
    m_context->onShowInterpretationDetails = m_inputs.onShowInterpretationDetails;
    m_context->openMenu = [this](const ClipboardItem &item, QPoint at) { openCardMenu(item, at); };
    m_strip = new CardStripView(std::move(environment), m_context, this);
    connect(m_strip, &CardStripView::cardsPainted, this, &PanelRootView::cardsPainted);
    // The drag's source is the strip: a card may go while its drag runs.
    setDragSeam(
        [strip = QPointer<QWidget>(m_strip)](std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint hotSpot) {
            if (!strip)
                return;
            auto *drag = new QDrag(strip);
            drag->setMimeData(data.release());
            drag->setPixmap(picture);
            drag->setHotSpot(hotSpot);
            // Run from the event loop, with no card's event handler under it:
            // the drag's reloads may destroy the card it started from.
            QMetaObject::invokeMethod(
                strip,
                [drag = QPointer<QDrag>(drag)] {
                    if (drag)
                        drag->exec(Qt::CopyAction);
                },
                Qt::QueuedConnection);
        });
    layout->addWidget(m_strip, 1);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(PanelTheme::font(13));
    QPalette colours = m_empty->palette();
    colours.setColor(QPalette::WindowText, PanelTheme::white(0.5));
    m_empty->setPalette(colours);
    layout->addWidget(m_empty, 1);

    connect(model, &PanelModel::visibleItemsChanged, this, &PanelRootView::showItems);
    connect(model, &PanelModel::searchTextChanged, this, &PanelRootView::showEmptyState);
    connect(model, &PanelModel::selectedTabChanged, this, [this] {
        showEmptyState();
        m_strip->refresh();
    });
    connect(model, &PanelModel::focusedIndexChanged, this, &PanelRootView::followFocus);
    connect(model, &PanelModel::focusedInterpretationValueIndexChanged, m_strip, &CardStripView::refresh);
    connect(model, &PanelModel::interpretationsChanged, this, &PanelRootView::refreshCard);
    connect(model, &PanelModel::mapSnapshotsChanged, this, &PanelRootView::refreshCard);
    connect(model, &PanelModel::openCountChanged, this, &PanelRootView::reopened);
    connect(model, &PanelModel::imageConversionTargetIDChanged, this, &PanelRootView::syncPopover);
    showItems();
}

// The strip and its cards go before the image cache they draw from; the
// popovers before the state they report to.
PanelRootView::~PanelRootView()
{
    m_popovers->closeQuietly();
    delete m_strip;
}

std::optional<QString> PanelRootView::shownEmptyStateMessage() const
{
    if (m_empty->isHidden())
        return std::nullopt;
    return m_empty->text();
}

QList<ClipCardView *> PanelRootView::cards() const
{
    QList<ClipCardView *> cards;
    for (const ClipCardWrapper *wrapper : m_strip->liveWrappers())
        cards.append(wrapper->card());
    return cards;
}

QRect PanelRootView::cardGlobalRect(qsizetype index) const
{
    const QRect rect = m_strip->cardRect(index);
    return QRect(m_strip->mapToGlobal(rect.topLeft()), rect.size());
}

void PanelRootView::setDragSeam(CardDragSeam seam)
{
    m_context->startDrag = std::move(seam);
}

QList<MenuEntry> PanelRootView::cardMenu(const ClipboardItem &item)
{
    const QPointer<PanelRootView> self(this);
    CardMenuActions actions{
        .model = m_inputs.model,
        .onShowInterpretationDetails = m_inputs.onShowInterpretationDetails,
        .onEditSnippet = m_inputs.onEditSnippet,
        .onQuickLook = m_inputs.onQuickLook,
        .onInlineEditorChanged =
            [self](bool open) {
                if (self)
                    self->inlineEditorChanged(open);
            },
        .prepareNaming =
            [self](const ClipboardItem &named) {
                if (!self)
                    return;
                self->m_forms.namingText = trimmedUnlessBlank(named.name).value_or(QString());
                self->setNamingTarget(named.id());
            },
        .prepareNewPinboard =
            [self](const ClipboardItem &containing) {
                if (!self)
                    return;
                self->m_forms.newPinboardName.clear();
                self->m_forms.newPinboardColor = PinboardPalette::defaultColor();
                self->setNewPinboardTarget(containing.id());
            },
    };
    return quorin::cardMenu(CardMenuState::of(*m_inputs.model, item), actions);
}

QMenu *PanelRootView::openCardMenu(const ClipboardItem &item, QPoint globalPosition)
{
    if (m_menu)
        m_menu->close();
    auto *menu = new ModelMenu(cardMenu(item), PanelMaterial::palette(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Once the menu has gone; before a popover that one of its entries opens.
    connect(menu, &QMenu::aboutToHide, this, &PanelRootView::focusSearch, Qt::QueuedConnection);
    m_menu = menu;
    menu->popup(globalPosition);
    return menu;
}

QMenu *PanelRootView::openFocusedCardMenu()
{
    const PanelModel &model = *m_inputs.model;
    const std::optional<qsizetype> index = model.focusedIndex();
    const std::optional<ClipboardItem> item = model.focusedItem();
    if (!index || !item)
        return nullptr;
    if (!m_strip->wrapperOf(item->id()))
        m_strip->scrollToCentre(*index);
    const QRect card = anchorFor(item->id());
    return openCardMenu(*item, QPoint(card.center().x(), card.top() + card.height() / 3));
}

void PanelRootView::focusSearch()
{
    if (QApplication::activePopupWidget())
        return;
    m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void PanelRootView::paintEvent(QPaintEvent *)
{
    // A black tint over the panel window's own fill.
    QPainter painter(this);
    painter.fillRect(rect(), PanelTheme::black(0.35));
}

void PanelRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown = true;
    focusSearch();
}

void PanelRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The panel went: its menus and forms go as if the user dismissed them.
    if (m_menu)
        m_menu->close();
    m_popovers->dismiss();
}

void PanelRootView::showItems()
{
    m_strip->setItems(m_inputs.model->visibleItems());
    showEmptyState();
    // A popover's card may have moved.
    if (m_openPopover && m_popovers->current())
        m_popovers->current()->place(anchorFor(m_openPopover->second));
}

void PanelRootView::showEmptyState()
{
    const PanelModel &model = *m_inputs.model;
    const bool empty = model.visibleItems().isEmpty();
    const QString message = empty ? model.emptyStateMessage() : QString();
    if (m_empty->text() != message)
        m_empty->setText(message);
    m_empty->setVisible(empty);
    m_strip->setVisible(!empty);
}

void PanelRootView::followFocus()
{
    m_strip->refresh();
    const CardStripView &strip = *m_strip;
    if (StripGeometry::focusTarget(m_inputs.model->focusedIndex(), m_shown, strip.cardSize().width(), strip.width(),
                                   strip.items().size()))
        m_strip->scrollToCentre(*m_inputs.model->focusedIndex());
}

void PanelRootView::reopened()
{
    // Each card's reading task starts again under the new count.
    m_strip->refresh();
    if (StripGeometry::jumpsOnReopen(m_shown, m_strip->items().size()))
        m_strip->jumpToStart();
}

void PanelRootView::refreshCard(const ItemID &item)
{
    if (ClipCardWrapper *wrapper = m_strip->wrapperOf(item)) {
        m_strip->refreshWrapper(*wrapper);
    }
}

// --- Popovers ----------------------------------------------------------------

void PanelRootView::inlineEditorChanged(bool open)
{
    if (m_inputs.onInlineEditorChanged)
        m_inputs.onInlineEditorChanged(open);
}

void PanelRootView::setNamingTarget(std::optional<ItemID> target)
{
    m_forms.namingTarget = std::move(target);
    syncPopover();
}

void PanelRootView::setNewPinboardTarget(std::optional<ItemID> target)
{
    m_forms.newPinboardTarget = std::move(target);
    syncPopover();
}

std::optional<std::pair<PanelRootView::Form, PanelRootView::ItemID>> PanelRootView::wantedPopover() const
{
    if (m_forms.namingTarget)
        return std::pair(Form::naming, *m_forms.namingTarget);
    if (m_forms.newPinboardTarget)
        return std::pair(Form::newPinboard, *m_forms.newPinboardTarget);
    if (const std::optional<ItemID> &image = m_inputs.model->imageConversionTargetID())
        return std::pair(Form::imageConversion, *image);
    return std::nullopt;
}

void PanelRootView::syncPopover()
{
    const std::optional<std::pair<Form, ItemID>> wanted = wantedPopover();
    if (wanted == m_openPopover && (!wanted || m_popovers->current()))
        return;
    // A target cleared by a form or the model closes without a dismissal.
    if (m_openPopover) {
        m_openPopover.reset();
        m_popovers->closeQuietly();
    }
    if (!wanted || m_syncQueued)
        return;
    // After the menu that asked for it has closed.
    m_syncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_syncQueued = false;
            const std::optional<std::pair<Form, ItemID>> now = wantedPopover();
            if (now && now != m_openPopover)
                openPopover(now->first, now->second);
        },
        Qt::QueuedConnection);
}

std::optional<ClipboardItem> PanelRootView::visibleItem(const ItemID &item) const
{
    for (const ClipboardItem &candidate : m_inputs.model->visibleItems()) {
        if (candidate.id() == item)
            return candidate;
    }
    return std::nullopt;
}

QRect PanelRootView::anchorFor(const ItemID &item) const
{
    const QRect visible(m_strip->mapToGlobal(QPoint(0, 0)), m_strip->size());
    const QList<ClipboardItem> &items = m_strip->items();
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [&](const ClipboardItem &shown) { return shown.id() == item; });
    QRect card = found != items.cend() ? cardGlobalRect(found - items.cbegin()) : visible;
    if (!m_strip->wrapperOf(item)) {
        // No widget now: the nearest visible edge of the strip.
        const int x = std::clamp(card.x(), visible.left(), std::max(visible.left(), visible.right() - card.width()));
        card.moveLeft(x);
    }
    return card;
}

void PanelRootView::openPopover(Form form, const ItemID &target)
{
    const std::optional<ClipboardItem> item = visibleItem(target);
    if (!item) {
        // The card has gone: its form is over.
        switch (form) {
        case Form::naming:
            dismissNaming();
            break;
        case Form::newPinboard:
            dismissNewPinboard();
            break;
        case Form::imageConversion:
            dismissImageConversion();
            break;
        }
        return;
    }
    const QPointer<PanelRootView> self(this);
    std::unique_ptr<QWidget> content;
    QPushButton *defaultButton = nullptr;
    std::function<void()> onDismiss;
    switch (form) {
    case Form::naming: {
        auto naming = std::make_unique<SnippetNamingForm>(item->name, m_forms.namingText);
        connect(naming.get(), &SnippetNamingForm::textEdited, this,
                [this](const QString &text) { m_forms.namingText = text; });
        connect(naming.get(), &SnippetNamingForm::saveRequested, this,
                [this, named = *item] { saveName(named, m_forms.namingText); });
        connect(naming.get(), &SnippetNamingForm::clearRequested, this,
                [this, named = *item] { saveName(named, QString()); });
        defaultButton = naming->saveButton();
        onDismiss = [self] {
            if (self)
                self->dismissNaming();
        };
        content = std::move(naming);
        break;
    }
    case Form::newPinboard: {
        auto pinboard = std::make_unique<NewPinboardForm>(m_forms.newPinboardName, m_forms.newPinboardColor);
        connect(pinboard.get(), &NewPinboardForm::nameEdited, this,
                [this](const QString &name) { m_forms.newPinboardName = name; });
        connect(pinboard.get(), &NewPinboardForm::colorChosen, this,
                [this](const QString &hex) { m_forms.newPinboardColor = hex; });
        connect(pinboard.get(), &NewPinboardForm::createRequested, this,
                [this, id = item->id()] { createPinboard(id); });
        defaultButton = pinboard->createButton();
        onDismiss = [self] {
            if (self)
                self->dismissNewPinboard();
        };
        content = std::move(pinboard);
        break;
    }
    case Form::imageConversion: {
        auto conversion = std::make_unique<ImageConversionForm>(*m_inputs.model, *item);
        connect(conversion.get(), &ImageConversionForm::cancelRequested, this, &PanelRootView::dismissImageConversion);
        defaultButton = conversion->copyButton();
        onDismiss = [self] {
            if (self)
                self->dismissImageConversion();
        };
        content = std::move(conversion);
        break;
    }
    }
    m_openPopover = std::pair(form, target);
    m_popovers->open(std::move(content), defaultButton, anchorFor(target), std::move(onDismiss));
}

void PanelRootView::saveName(const ClipboardItem &item, const QString &name)
{
    m_inputs.model->renameItem(item, name);
    setNamingTarget(std::nullopt);
    m_forms.namingText.clear();
    inlineEditorChanged(false);
}

void PanelRootView::createPinboard(const ItemID &item)
{
    m_inputs.model->createPinboard(item, NewPinboardForm::pinboardName(m_forms.newPinboardName),
                                   m_forms.newPinboardColor);
    setNewPinboardTarget(std::nullopt);
    m_forms.newPinboardName.clear();
    m_forms.newPinboardColor = PinboardPalette::defaultColor();
    inlineEditorChanged(false);
}

void PanelRootView::dismissNaming()
{
    setNamingTarget(std::nullopt);
    inlineEditorChanged(false);
}

void PanelRootView::dismissNewPinboard()
{
    setNewPinboardTarget(std::nullopt);
    m_forms.newPinboardName.clear();
    m_forms.newPinboardColor = PinboardPalette::defaultColor();
    inlineEditorChanged(false);
}

void PanelRootView::dismissImageConversion()
{
    m_inputs.model->dismissImageConversion();
    inlineEditorChanged(false);
}

} // namespace quorin
