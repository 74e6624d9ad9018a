#include "PanelFeature/Strip/ClipCardWrapper.h"

#include "PanelFeature/Model/PanelModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>

namespace quorin {

ClipCardWrapper::ClipCardWrapper(std::shared_ptr<const ClipCardEnvironment> environment,
                                 std::shared_ptr<const ClipCardWrapperContext> context, const ClipboardItem &item,
                                 qsizetype index, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    Q_ASSERT(m_context && m_context->model);
    setFocusPolicy(Qt::NoFocus);
    m_card = new ClipCardView(std::move(environment), inputsFor(item, index), this);
    setFixedSize(m_card->size());
    m_card->installEventFilter(this);
    connect(m_context->model, &PanelModel::openCountChanged, this, &ClipCardWrapper::updateInterpretationTask);
    connect(m_context->model, &PanelModel::loadingChanged, this, [this](const ID<ClipboardItem> &changed) {
        if (changed == this->item().id())
            m_card->setInputs(inputsFor(this->item(), m_card->inputs().index));
    });
}

ClipCardWrapper::~ClipCardWrapper()
{
    m_task.cancel();
}

QString ClipCardWrapper::interpretationTaskKey() const
{
    const ClipboardItem &shown = item();
    return shown.id().description() + u'|' + shown.contentHash + u'|' + QString::number(m_context->model->openCount());
}

void ClipCardWrapper::beginInterpretationTask()
{
    if (std::exchange(m_inView, true))
        return;
    updateInterpretationTask();
}

void ClipCardWrapper::updateInterpretationTask()
{
    if (!m_inView)
        return;
    QString key = interpretationTaskKey();
    if (m_taskKey == key)
        return;
    m_task.cancel();
    m_task = CancellationToken();
    m_taskKey = std::move(key);
    m_context->model->loadInterpretation(item(), m_task);
}

bool ClipCardWrapper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::Paint && !m_inView) {
        // Started after this paint: what the task changes repaints the card.
        QMetaObject::invokeMethod(this, &ClipCardWrapper::beginInterpretationTask, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

ClipCardInputs ClipCardWrapper::inputsFor(const ClipboardItem &item, qsizetype index) const
{
    PanelModel *const model = m_context->model;
    const bool focused = model->focusedIndex() == index;
    const QPointer<PanelModel> weakModel(model);
    const std::shared_ptr<const ClipCardWrapperContext> context = m_context;
    return ClipCardInputs{
        .item = item,
        .index = index,
        .isFocused = focused,
        .interpretation = model->interpretation(item.id()),
        .mapSnapshot = model->mapSnapshot(item.id()),
        .isInterpretationLoading = model->isLoadingInterpretation(item.id()),
        .isMapSnapshotLoading = model->isLoadingMapSnapshot(item.id()),
        .focusedInterpretationValueIndex =
            focused ? model->focusedInterpretationValueIndex() : std::optional<qsizetype>(),
        .pasteOriginal =
            [weakModel, item] {
                if (weakModel)
                    weakModel->select(item);
            },
        .copyOriginal =
            [weakModel, item] {
                if (weakModel)
                    weakModel->copyOriginal(item);
            },
        .pasteValue =
            [weakModel, item](const InterpretationValue &value) {
                if (weakModel)
                    weakModel->pasteInterpretationValue(value, item);
            },
        .copyValue =
            [weakModel, item](const InterpretationValue &value) {
                if (weakModel)
                    weakModel->copyInterpretationValue(value, item);
            },
        .showInterpretationDetails =
            [context, item] {
                if (context->onShowInterpretationDetails)
                    context->onShowInterpretationDetails(item);
            },
        .isInPinboard = !model->selectedTab().isHistory(),
    };
}

void ClipCardWrapper::refresh(const ClipboardItem &item, qsizetype index)
{
    m_card->setInputs(inputsFor(item, index));
    updateInterpretationTask();
}

void ClipCardWrapper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void ClipCardWrapper::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    startDrag();
}

void ClipCardWrapper::mouseReleaseEvent(QMouseEvent *event)
{
    const std::optional<QPoint> pressedAt = std::exchange(m_pressedAt, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressedAt || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // A card with an interpretation is used through its own controls.
    const ClipboardItem picked = item();
    if (!m_context->model->interpretation(picked.id()))
        m_context->model->select(picked);
}

void ClipCardWrapper::mouseDoubleClickEvent(QMouseEvent *event)
{
    // There is no double-click action: the first click already picked.
    event->accept();
}

void ClipCardWrapper::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    m_pressedAt.reset();
    if (m_context->openMenu)
        m_context->openMenu(item(), event->globalPos());
}

void ClipCardWrapper::startDrag()
{
    const QPoint hotSpot = *std::exchange(m_pressedAt, std::nullopt);
    const ClipboardItem dragged = item();
    std::unique_ptr<QMimeData> data =
        m_context->dragProvider ? m_context->dragProvider(dragged) : std::make_unique<QMimeData>();
    const QPixmap picture = m_card->grab();
    // Starting the drag reloads the strip, which may destroy this wrapper:
    // nothing of it is touched from here on.
    const std::shared_ptr<const ClipCardWrapperContext> context = m_context;
    if (context->onDragStarted)
        context->onDragStarted(dragged.id());
    if (context->startDrag)
        context->startDrag(std::move(data), picture, hotSpot);
}

} // namespace quorin
