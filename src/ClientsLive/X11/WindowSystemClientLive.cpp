/*
 * Compositing and taskbar calls go straight to X11WindowHints; focus watching registers per-window
 * callbacks with one X11FocusEvents created along with the client.
 */
#include "ClientsLive/X11/WindowSystemClientLive.h"

#include "Platform/X11/X11FocusEvents.h"
#include "Platform/X11/X11WindowHints.h"

namespace quorin {

WindowSystemClient liveWindowSystemClient()
{
    const std::shared_ptr<X11FocusEvents> focusEvents = X11FocusEvents::create();
    return WindowSystemClient{
        .isCompositingManagerRunning = [] { return X11WindowHints::compositingManagerRunning(); },
        .keepOutOfTaskbars = [](quintptr window) { X11WindowHints::keepOutOfTaskbars(window); },
        .watchFocus = [focusEvents](quintptr window, std::function<void(bool focused)> onChange) -> Subscription {
            // A null window, or no X11FocusEvents from create, gives an empty Subscription.
            if (!focusEvents || !window)
                return {};
            const quint64 id = focusEvents->watch(xcb_window_t(window), std::move(onChange));
            // The cancel holds only a weak reference: an outstanding subscription neither keeps
            // the focus watcher alive nor touches it once it is gone.
            return Subscription([weak = std::weak_ptr<X11FocusEvents>(focusEvents), id] {
                if (const std::shared_ptr<X11FocusEvents> events = weak.lock())
                    events->unwatch(id);
            });
        },
    };
}

} // namespace quorin
