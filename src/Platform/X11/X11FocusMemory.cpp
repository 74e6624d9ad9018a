/*
 * Remembers which window was active before Quorin's panel took the focus, and gives the focus back
 * to it later. All access to m_window and the connection goes through m_mutex, so any thread may
 * call. restore() waits for the window manager to confirm the switch, while giveBack() only asks
 * for it. rememberedWindowPasteKeystroke() picks the paste keys from the remembered window's
 * class.
 */
#include "Platform/X11/X11FocusMemory.h"

#include "Platform/X11/X11TerminalClasses.h"
#include "Platform/X11/X11Windows.h"

#include <QCoreApplication>

#include <thread>

namespace quorin {

X11FocusMemory::X11FocusMemory(std::shared_ptr<X11ConnectionOnDemand> connection) : m_connection(std::move(connection))
{}

void X11FocusMemory::remember()
{
    const std::lock_guard lock(m_mutex);
    const std::shared_ptr<X11Connection> connection = m_connection->get();
    if (!connection)
        return;
    X11Windows windows(*connection);
    const xcb_window_t active = windows.activeWindow();
    // One of Quorin's own windows (the panel, still reported active just
    // after it went) is never the window to go back to: keep the earlier one.
    if (active != XCB_WINDOW_NONE && windows.processId(active) == QCoreApplication::applicationPid())
        return;
    // When no window is active, XCB_WINDOW_NONE is stored, and later restores then do nothing.
    m_window = active;
}

xcb_window_t X11FocusMemory::rememberedWindow() const
{
    const std::lock_guard lock(m_mutex);
    return m_window;
}

// Callers hold m_mutex. Returns false when nothing is remembered or the window no longer exists,
// and sets `active` when it already has the focus, in which case no activation is sent.
bool X11FocusMemory::activateRemembered(bool &active)
{
    // A window is remembered only through the connection, which stays open.
    if (m_window == XCB_WINDOW_NONE)
        return false;
    X11Windows windows(*m_connection->get());
    if (!windows.exists(m_window))
        return false;
    active = windows.activeWindow() == m_window;
    if (!active)
        windows.activate(m_window);
    return true;
}

// The lock is held only for each check, so other threads may remember or give back between polls.
// Comparing against the captured `window` keeps a later remember() from changing the target. With
// maxWait 50 ms there are about ten checks 5 ms apart.
bool X11FocusMemory::restore(std::chrono::milliseconds maxWait)
{
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    xcb_window_t window = XCB_WINDOW_NONE;
    {
        const std::lock_guard lock(m_mutex);
        bool active = false;
        if (!activateRemembered(active))
            return false;
        if (active)
            return true;
        window = m_window;
    }
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (X11Windows(*m_connection->get()).activeWindow() == window)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Asks for the activation without waiting and ignores whether it could be sent.
void X11FocusMemory::giveBack()
{
    const std::lock_guard lock(m_mutex);
    bool active = false;
    activateRemembered(active);
}

// Falls back to Ctrl+V when nothing is remembered or the window's class cannot be read.
PasteKeystroke X11FocusMemory::rememberedWindowPasteKeystroke()
{
    const std::lock_guard lock(m_mutex);
    if (m_window == XCB_WINDOW_NONE)
        return PasteKeystroke::ctrlV;
    const std::optional<X11WindowClass> windowClass = X11Windows(*m_connection->get()).windowClass(m_window);
    return windowClass ? pasteKeystrokeForWindowClass(windowClass->className) : PasteKeystroke::ctrlV;
}

} // namespace quorin
