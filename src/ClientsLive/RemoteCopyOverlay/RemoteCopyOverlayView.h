#pragma once

#include "Clients/LinkMetadataClient.h"
#include "Clients/RemoteCopyOverlayRequest.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayCard.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QThreadPool;
class QVariantAnimation;

namespace quorin {

// The incoming-copy card: a kind icon or a link preview, a title, a preview
// line and where the copy came from. A click runs the primary action, a drag
// carries the item out, a sideways throw dismisses the card, the context
// menu offers the actions, and hovering is reported. GUI thread.
class RemoteCopyOverlayView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal horizontalDragOffset READ horizontalDragOffset WRITE setHorizontalDragOffset)

public:
    // The card's width, whatever the window measures; the throw's rule uses it.
    static constexpr int cardWidth = 340;

    struct Inputs {
        RemoteCopyOverlayRequest request;
        QString sourceLabel;
        std::shared_ptr<RemoteCopyOverlayActions> actions;
        // The two link lookups: blocking, run on `lookupPool`.
        LinkMetadataClient linkMetadata;
        QThreadPool *lookupPool = nullptr;
        // Told true when the pointer enters the card, false when it leaves.
        std::function<void(bool inside)> onHoverChanged;
        // Runs a drag-and-drop of the data; a QDrag from the card's window
        // when not given.
        std::function<void(std::unique_ptr<QMimeData> data)> startDrag;
    };

    explicit RemoteCopyOverlayView(Inputs inputs, QWidget *parent = nullptr);
    ~RemoteCopyOverlayView() override;

    const std::shared_ptr<RemoteCopyOverlayActions> &actions() const { return m_inputs.actions; }
    // What the card shows now.
    const RemoteCopyOverlayCard &card() const { return m_card; }
    const std::optional<LinkMetadata> &resolvedLinkMetadata() const { return m_resolvedLinkMetadata; }
    // The decoded link picture; null until (unless) one arrives.
    const QImage &linkImage() const { return m_linkImage; }
    // Both lookups have ended (or none was made).
    bool lookupsFinished() const { return m_lookupsFinished; }

    // The content's horizontal displacement while dragged or thrown.
    qreal horizontalDragOffset() const { return m_horizontalDragOffset; }
    void setHorizontalDragOffset(qreal offset);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Layout;
    enum class Gesture { none, pending, throwing };
    struct Sample {
        quint64 timestamp;
        QPointF position;
    };

    Layout layout(int width) const;
    void startLinkLookups();
    void endThrow(QPointF translation, QPointF predictedEnd);
    void animateOffset(qreal target, int milliseconds, const QEasingCurve &curve);
    void reportHover(bool inside);

    Inputs m_inputs;
    std::optional<LinkMetadata> m_resolvedLinkMetadata;
    // Made again only when the lookups find something.
    RemoteCopyOverlayCard m_card;
    QImage m_linkImage;
    bool m_lookupsFinished = false;
    qreal m_horizontalDragOffset = 0;

    Gesture m_gesture = Gesture::none;
    QPointF m_pressPosition;
    std::vector<Sample> m_samples;
    QPointer<QVariantAnimation> m_offsetAnimation;
    bool m_menuOpen = false;
};

} // namespace quorin
