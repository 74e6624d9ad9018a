#pragma once

#include "Core/CancellationToken.h"
#include "Domain/ClipboardItem.h"
#include "PanelFeature/Cards/ClipCardView.h"

#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class PanelModel;

// Hands a card's drag to the window system: its data, a picture of the card
// and the point of the picture under the pointer. The live one runs a QDrag
// whose source is the strip (the card may be gone before it returns).
using CardDragSeam = std::function<void(std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint hotSpot)>;

// What every card wrapper of a strip reaches: the model and the panel's
// callbacks.
struct ClipCardWrapperContext {
    PanelModel *model = nullptr;
    std::function<std::unique_ptr<QMimeData>(const ClipboardItem &item)> dragProvider;
    std::function<void(const ID<ClipboardItem> &item)> onDragStarted;
    std::function<void(const ClipboardItem &item)> onShowInterpretationDetails;
    // Opens the card's context menu at `globalPosition`.
    std::function<void(const ClipboardItem &item, QPoint globalPosition)> openMenu;
    CardDragSeam startDrag;
};

// One card of the strip with what the panel adds around it: its inputs read
// from the model, a click that picks the item, a drag out of the panel, the
// context menu, and the loading of the item's interpretation while the card
// is in view. GUI thread.
class ClipCardWrapper final : public QWidget {
    Q_OBJECT

public:
    ClipCardWrapper(std::shared_ptr<const ClipCardEnvironment> environment,
                    std::shared_ptr<const ClipCardWrapperContext> context, const ClipboardItem &item, qsizetype index,
                    QWidget *parent = nullptr);
    // Cancels the running interpretation task.
    ~ClipCardWrapper() override;

    // Reads the card's inputs afresh for `item` at `index`; the card repaints
    // only when one changed.
    void refresh(const ClipboardItem &item, qsizetype index);

    // The card is in view from now on: its interpretation task runs, and runs
    // again whenever its key changes. A strip that creates cards only when
    // they come into view calls this at once; otherwise the card's first
    // paint does.
    void beginInterpretationTask();
    // "id|contentHash|openCount": a new key starts the task again.
    QString interpretationTaskKey() const;
    // Calls off the running task (the card leaves the screen).
    void cancelInterpretationTask() const { m_task.cancel(); }

    ClipCardView *card() const { return m_card; }
    const ClipboardItem &item() const { return m_card->inputs().item; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ClipCardInputs inputsFor(const ClipboardItem &item, qsizetype index) const;
    void startDrag();
    // Starts the task when the card is in view and its key changed.
    void updateInterpretationTask();

    const std::shared_ptr<const ClipCardWrapperContext> m_context;
    ClipCardView *m_card;
    std::optional<QPoint> m_pressedAt;
    bool m_inView = false;
    std::optional<QString> m_taskKey;
    CancellationToken m_task;
};

} // namespace quorin
