#pragma once

#include "Platform/X11/X11Connection.h"

#include <QString>

#include <optional>

namespace quorin {

// WM_CLASS: the instance and class names of a window.
struct X11WindowClass {
    QString instance;
    QString className;
    bool operator==(const X11WindowClass &) const = default;
};

// What identifies the program behind a window.
struct X11ClientInfo {
    std::optional<qint64> processId;
    std::optional<X11WindowClass> windowClass;
};

// Questions about windows and the window manager, over one connection.
class X11Windows {
public:
    explicit X11Windows(X11Connection &connection);

    // The window the window manager reports active (_NET_ACTIVE_WINDOW);
    // without a window manager, the window that has the input focus.
    xcb_window_t activeWindow();
    bool exists(xcb_window_t window);

    // The process behind a window: the X-Resource client id, else _NET_WM_PID.
    std::optional<qint64> processId(xcb_window_t window);
    std::optional<X11WindowClass> windowClass(xcb_window_t window);

    // Process and class of the client that created `window`. A clipboard
    // owner's window is usually a hidden one without WM_CLASS: the class then
    // comes from a top-level window of the same client.
    X11ClientInfo clientInfo(xcb_window_t window);

    // Asks the window manager to activate `window` (as a pager would, so that
    // focus-stealing prevention lets it through); without a window manager,
    // gives it the input focus.
    void activate(xcb_window_t window);

    bool hasWindowManager();

private:
    std::vector<xcb_window_t> topLevelWindows();

    X11Connection &m_connection;
};

} // namespace quorin
