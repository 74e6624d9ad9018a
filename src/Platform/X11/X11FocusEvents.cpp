/*
 * Installs a native event filter on Qt's xcb connection and dispatches focus events to per-window
 * callbacks. focusChange() decides whether an event counts, and the filter applies it to each
 * watch, then calls the matching callbacks. create() must run after the application object exists,
 * and the filter is removed on destruction if the application still exists.
 */
#include "Platform/X11/X11FocusEvents.h"

#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>

#include <vector>

namespace quorin {

std::shared_ptr<X11FocusEvents> X11FocusEvents::create()
{
    if (!qtXcbConnection())
        return nullptr;
    std::shared_ptr<X11FocusEvents> events(new X11FocusEvents);
    QCoreApplication::instance()->installNativeEventFilter(events.get());
    return events;
}

X11FocusEvents::~X11FocusEvents()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

quint64 X11FocusEvents::watch(xcb_window_t window, std::function<void(bool focused)> onChange)
{
    // Ids start at 1 and only grow, so an id is never reused and a stale unwatch() cannot remove a
    // newer watch.
    const quint64 id = m_nextId++;
    m_watches.emplace(id, Watch{window, std::move(onChange)});
    return id;
}

void X11FocusEvents::unwatch(quint64 id)
{
    m_watches.erase(id);
}

std::optional<bool> X11FocusEvents::focusChange(const xcb_generic_event_t *event, xcb_window_t window)
{
    const quint8 type = eventType(event);
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return std::nullopt;
    // FocusIn and FocusOut share one layout.
    const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    if (focus->event != window)
        return std::nullopt;
    // Only Normal and WhileGrabbed modes count, which discards the events sent when a grab starts
    // or ends.
    if (focus->mode != XCB_NOTIFY_MODE_NORMAL && focus->mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
        return std::nullopt;
    // Pointer detail comes from the pointer being over the window, and Inferior from focus moving
    // to or from a child.
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR)
        return std::nullopt;
    return type == XCB_FOCUS_IN;
}

bool X11FocusEvents::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_watches.empty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // A callback may end its own watch or another.
    std::vector<std::pair<quint64, bool>> changes;
    for (const auto &[id, watch] : m_watches) {
        if (const std::optional<bool> focused = focusChange(event, watch.window))
            changes.emplace_back(id, *focused);
    }
    for (const auto &[id, focused] : changes) {
        const auto found = m_watches.find(id);
        if (found != m_watches.end()) {
            // The callback is copied before the call, so an unwatch() of this id inside it does
            // not destroy the function while it runs.
            const std::function<void(bool)> onChange = found->second.onChange;
            onChange(focused);
        }
    }
    // Returning false lets Qt still process every event.
    return false;
}

} // namespace quorin
