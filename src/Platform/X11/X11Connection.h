#pragma once

#include <QByteArray>
#include <QHash>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {

// Frees what libxcb allocates (replies, events, errors).
struct XcbFree {
    void operator()(void *pointer) const noexcept { std::free(pointer); }
};
template<typename T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

// The value of one window property as read.
struct X11Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0;         // 8, 16 or 32
    QByteArray bytes;       // the value; 32-bit items in host order
    quint32 bytesAfter = 0; // what was left unread
};

// One connection to an X server, used by one thread at a time. Quorin opens
// its own connections (never Qt's) for everything except the global hot keys:
// the clipboard worker one per read, the GUI thread one for the change counter,
// keystrokes and window queries.
class X11Connection {
public:
    // Opens a connection to `displayName`, or to $DISPLAY when it is empty.
    // Nothing when the server cannot be reached.
    static std::unique_ptr<X11Connection> open(const QByteArray &displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    xcb_connection_t *get() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }
    int fileDescriptor() const;

    // Interned atom for `name`, cached per connection; XCB_ATOM_NONE on failure.
    xcb_atom_t atom(const QByteArray &name);
    // The names of `atoms`, asked for in batches; unknown atoms give empty names.
    std::vector<QByteArray> atomNames(const std::vector<xcb_atom_t> &atoms);

    // Reads a property whole (or up to `maxBytes`), optionally deleting it.
    std::optional<X11Property> property(xcb_window_t window, xcb_atom_t property, quint32 maxBytes = 1u << 26,
                                        bool remove = false);
    // A single WINDOW or CARDINAL value of a 32-bit property.
    std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property);

    // The next event, waiting until `deadline` at most (steady clock); nothing
    // when the deadline passes or the connection fails.
    XcbPtr<xcb_generic_event_t> waitForEvent(std::chrono::steady_clock::time_point deadline);
    // The next event already received, without waiting.
    XcbPtr<xcb_generic_event_t> pollForEvent();

    // Sends what is buffered.
    void flush();
    bool hasError() const;

private:
    X11Connection(xcb_connection_t *connection, xcb_screen_t *screen);

    xcb_connection_t *m_connection;
    xcb_screen_t *m_screen;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

// Qt's own connection to the X server (the one QClipboard and the global hot
// keys use); nullptr when Qt runs on another platform or without a GUI.
xcb_connection_t *qtXcbConnection();
// Whether `window` belongs to Qt's own connection: the one QClipboard owns
// Quorin's writes with.
bool isQtWindow(xcb_window_t window);

// Masks out the "sent by SendEvent" bit of an event's response type.
inline quint8 eventType(const xcb_generic_event_t *event)
{
    return event->response_type & 0x7f;
}

} // namespace quorin
