#pragma once

#include <QtGlobal>

#include <functional>

class QThread;
struct xcb_connection_t;

namespace quorin {

// Ends the program in order when its X display goes away. Qt's X11 plugin
// then calls exit() on the GUI thread, which would destroy statics under the
// threads still at work and leave the history open; it always logs a warning
// first. A message on the GUI thread while Qt's display connection is broken
// is therefore taken as the end: a line says that the display was lost,
// `teardown` stops the workers and closes the history (as a quit does), and
// the process ends with status 1 before Qt's exit() can run.
//
// One per process, made on the GUI thread after the application object and
// kept while the program runs; meanwhile it is the message handler and
// passes every message on to the one before it. Does nothing without an X11
// display.
class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> teardown);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    const std::function<void()> m_teardown;
    xcb_connection_t *m_display = nullptr;
    QThread *m_guiThread = nullptr;
    QtMessageHandler m_previous = nullptr;
    bool m_ending = false;
};

} // namespace quorin
