/*
 * Builds the shared desktop services without contacting the server. It also answers which
 * application owns the active window, using the lazily opened GUI-thread connection.
 */
#include "Platform/X11/X11Desktop.h"

#include "Platform/X11/X11Windows.h"

namespace quorin {

std::shared_ptr<X11Desktop> X11Desktop::open(std::shared_ptr<const AppIdResolver> resolver)
{
    auto desktop = std::make_shared<X11Desktop>();
    // The focus memory gets its own on-demand connection, separate from m_connection, so the two
    // never share one xcb connection across threads.
    desktop->focus = std::make_shared<X11FocusMemory>(std::make_shared<X11ConnectionOnDemand>());
    desktop->resolver = std::move(resolver);
    return desktop;
}

// Yields nullopt when no display can be reached or nothing is active; otherwise the resolver maps
// the window's client info to an id.
std::optional<QString> X11Desktop::activeApplication()
{
    const std::shared_ptr<X11Connection> display = connection();
    if (!display)
        return std::nullopt;
    X11Windows windows(*display);
    const xcb_window_t active = windows.activeWindow();
    if (active == XCB_WINDOW_NONE)
        return std::nullopt;
    return resolver->applicationId(windows.clientInfo(active));
}

} // namespace quorin
