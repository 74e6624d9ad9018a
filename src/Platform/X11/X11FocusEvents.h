#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorin {

// The keyboard focus of Quorin's own top-level windows as the X server
// reports it, event by event and in order, through Qt's connection. Qt
// itself reports a loss only 400 ms later, and not at all when the focus
// comes back within that time (also to a window that was hidden and shown
// again meanwhile), so its state cannot tell one showing of a window from
// the next.
//
// A change is a FocusIn or FocusOut of the window itself: not one sent
// because the pointer is over the window, nor one caused by a keyboard grab
// (a popup of the window, a global hot key, the window manager's switcher),
// nor focus moving within the window. GUI thread.
class X11FocusEvents final : public QAbstractNativeEventFilter {
public:
    // Nothing when Qt does not run on X11.
    static std::shared_ptr<X11FocusEvents> create();
    ~X11FocusEvents() override;
    X11FocusEvents(const X11FocusEvents &) = delete;
    X11FocusEvents &operator=(const X11FocusEvents &) = delete;

    // Calls `onChange` with true when `window` gains the focus and false when
    // it loses it, from inside the event's delivery, until unwatch().
    quint64 watch(xcb_window_t window, std::function<void(bool focused)> onChange);
    void unwatch(quint64 id);

    // Whether an event changes the focus of `window`: nothing when it is no
    // focus event of that window, or one that moves nothing (see above).
    static std::optional<bool> focusChange(const xcb_generic_event_t *event, xcb_window_t window);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11FocusEvents() = default;

    struct Watch {
        xcb_window_t window;
        std::function<void(bool)> onChange;
    };
    std::map<quint64, Watch> m_watches;
    quint64 m_nextId = 1;
};

} // namespace quorin
