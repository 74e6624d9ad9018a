#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <vector>

class QWindow;

namespace quorin {

// Holds the keyboard for Quorin from a hot key's press until the window the
// hot key opens can take keys, so that what the user types meanwhile goes
// neither to the window underneath nor astray: begin() grabs the keyboard
// (XGrabKeyboard on a window of its own, mapped out of sight for the time of
// the hold) over Qt's X connection, every key Qt delivers to a window of the
// program meanwhile is kept, in order, and release() gives the keyboard back
// and sends the keys kept to the window that takes them. A hold that is not
// released within `bound` drops its keys (logged), so that a window that
// never shows does not keep the keyboard. GUI thread.
class X11KeyboardHold final : public QObject {
public:
    // Over Qt's connection `connection`.
    X11KeyboardHold(xcb_connection_t *connection, std::chrono::milliseconds bound);
    ~X11KeyboardHold() override;
    X11KeyboardHold(const X11KeyboardHold &) = delete;
    X11KeyboardHold &operator=(const X11KeyboardHold &) = delete;

    // Grabs the keyboard as of `time` (the hot key's press); false when
    // another client holds it (nothing is held then). Holding already: true.
    bool begin(xcb_timestamp_t time);
    bool isHolding() const { return m_holding; }
    // Gives the keyboard back and sends the keys kept, in order, to
    // `receiver` (null or gone: they are dropped). Nothing without a hold.
    void release(QObject *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    xcb_connection_t *const m_connection;
    std::unique_ptr<QWindow> m_window;
    QTimer m_bound;
    bool m_holding = false;
    std::vector<std::unique_ptr<QKeyEvent>> m_held;
};

} // namespace quorin
