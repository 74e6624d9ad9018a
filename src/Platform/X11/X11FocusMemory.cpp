#include "Platform/X11/X11FocusMemory.h"

#include "Platform/X11/X11Windows.h"

#include <QThread>

namespace quorin {

X11FocusMemory::X11FocusMemory(std::shared_ptr<X11Connection> connection) : m_connection(std::move(connection))
{}

void X11FocusMemory::remember()
{
    m_window = X11Windows(*m_connection).activeWindow();
}

bool X11FocusMemory::restore(std::chrono::milliseconds maxWait)
{
    X11Windows windows(*m_connection);
    if (m_window == XCB_WINDOW_NONE || !windows.exists(m_window))
        return false;
    if (windows.activeWindow() == m_window)
        return true;
    windows.activate(m_window);
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    for (;;) {
        if (windows.activeWindow() == m_window)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(5);
    }
}

} // namespace quorin
