/*
 * Makes this object the process's Qt message handler, keeping the one before it and passing every
 * message on to it. The static `instance` links the free handler to the object; only the first one
 * made with a display registers, and only that one restores the previous handler when it goes.
 */
#include "App/DisplayLoss.h"

#include "Core/Logging.h"
#include "Platform/X11/X11Connection.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quorin {

namespace {

// The process's one instance while it is the message handler.
DisplayLoss *instance = nullptr;

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> teardown) : m_teardown(std::move(teardown))
{
    m_display = qtXcbConnection();
    // Without a display, or when another object already registered, this one stays inert, and its
    // destructor leaves the handler alone.
    if (!m_display || instance)
        return;
    m_guiThread = QThread::currentThread();
    instance = this;
    m_previous = qInstallMessageHandler(&DisplayLoss::handleMessage);
}

DisplayLoss::~DisplayLoss()
{
    if (instance != this)
        return;
    qInstallMessageHandler(m_previous);
    instance = nullptr;
}

void DisplayLoss::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DisplayLoss *const self = instance;
    if (!self)
        return;
    self->m_previous(type, context, message);
    if (self->m_ending || QThread::currentThread() != self->m_guiThread
        || xcb_connection_has_error(self->m_display) == 0)
        return;
    // Set before teardown, so messages logged while teardown runs only pass on and never end the
    // process twice.
    self->m_ending = true;
    // Messages logged from here on, inside the handler, Qt prints plainly.
    const QMessageLogContext app(nullptr, 0, nullptr, lcApp().categoryName());
    self->m_previous(QtCriticalMsg, app, QStringLiteral("The display was lost: Quorin quits."));
    if (self->m_teardown)
        self->m_teardown();
    std::fflush(nullptr);
    // _Exit skips atexit handlers and static destructors, so Qt's exit() path never runs; the
    // flush above keeps buffered output from being lost.
    std::_Exit(1);
}

} // namespace quorin
