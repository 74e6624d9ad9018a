#pragma once

#include "Clients/LinkMetadataClient.h"
#include "Clients/RemoteCopyOverlayRequest.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayView.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayWindowDriver.h"
#include "Core/Clock.h"
#include "Domain/UniversalClipboardCardThrowDirection.h"
#include "ScreenGeometry/ScreenLayout.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace quorin {

// Shows the incoming-copy card: builds its window with the first card,
// slides each card in at the bottom right of the screen under the pointer,
// replaces it when the next copy arrives, keeps it up while the pointer rests
// on it, and slides it away 6 seconds after (or when the user closes or
// throws it). Never activates Quorin or takes the focus. GUI thread.
class RemoteCopyOverlayPresenter : public std::enable_shared_from_this<RemoteCopyOverlayPresenter> {
public:
    struct Environment {
        RemoteCopyOverlayActions::Services actions;
        LinkMetadataClient linkMetadata;
        // Where the link lookups run.
        QThreadPool *lookupPool = nullptr;
        // Where a copy came from, as the card says it.
        std::function<QString(const std::optional<QString> &applicationID)> sourceLabel;
        std::shared_ptr<Clock> clock;
        // The card's window, made with the first card.
        std::function<std::unique_ptr<RemoteCopyOverlayWindowDriver>()> makeWindow;
        std::function<ScreenLayout()> screens;
        // The pointer, in Qt's global coordinates.
        std::function<QPointF()> pointer;
        // Runs a drag out of the card; the view's own QDrag when not given.
        std::function<void(std::unique_ptr<QMimeData> data)> startDrag;
    };

    static constexpr Clock::Duration dismissAfter = std::chrono::seconds(6);
    static constexpr std::chrono::milliseconds slideIn{180};
    static constexpr std::chrono::milliseconds slideOut{140};
    static constexpr qreal minimumHeight = 84;

    static std::shared_ptr<RemoteCopyOverlayPresenter> make(Environment environment);

    void show(const RemoteCopyOverlayRequest &request);
    // Slides the card out on that side.
    void dismiss(UniversalClipboardCardThrowDirection direction);
    void hoverChanged(bool inside);
    // (Re)starts the 6-second timer unless the pointer rests on the card.
    void scheduleDismiss();

    bool pointerIsInside() const { return m_pointerIsInside; }
    RemoteCopyOverlayWindowDriver *window() const { return m_window.get(); }

private:
    explicit RemoteCopyOverlayPresenter(Environment environment);

    Environment m_environment;
    std::unique_ptr<RemoteCopyOverlayWindowDriver> m_window;
    TimerHandle m_dismissTask;
    bool m_pointerIsInside = false;
    // Whether a card is up (entering or shown), not leaving or hidden.
    bool m_cardIsUp = false;
    // Raised by every card; a slide-out orders the window out only if no
    // newer card came since it started.
    quint64 m_generation = 0;
};

} // namespace quorin
