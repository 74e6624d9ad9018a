#include "Platform/X11/X11Desktop.h"

#include "Platform/X11/X11Windows.h"

namespace quorin {

std::shared_ptr<X11Desktop> X11Desktop::open(std::shared_ptr<const AppIdResolver> resolver)
{
    std::shared_ptr<X11Connection> connection = X11Connection::open();
    std::shared_ptr<X11Connection> focusConnection = X11Connection::open();
    if (!connection || !focusConnection)
        return nullptr;
    auto desktop = std::make_shared<X11Desktop>();
    desktop->focus = std::make_shared<X11FocusMemory>(std::move(focusConnection));
    desktop->connection = std::move(connection);
    desktop->resolver = std::move(resolver);
    return desktop;
}

std::optional<QString> X11Desktop::activeApplication()
{
    X11Windows windows(*connection);
    const xcb_window_t active = windows.activeWindow();
    if (active == XCB_WINDOW_NONE)
        return std::nullopt;
    return resolver->applicationId(windows.clientInfo(active));
}

} // namespace quorin
