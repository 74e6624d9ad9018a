#pragma once

#include "Platform/X11/AppIdResolver.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ConnectionOnDemand.h"
#include "Platform/X11/X11FocusMemory.h"

#include <memory>
#include <optional>

namespace quorin {

// What the live desktop services share: one connection of Quorin's own for
// the GUI thread, the window that had the focus before the panel opened (with
// a connection of its own, so that any thread may restore it), and the
// application-id resolver. Built once at start-up; each connection opens when
// it is first used.
struct X11Desktop {
    // Opens no connection yet.
    static std::shared_ptr<X11Desktop>
    open(std::shared_ptr<const AppIdResolver> resolver = std::make_shared<AppIdResolver>());

    // The GUI thread's connection; nothing when no X display can be reached.
    std::shared_ptr<X11Connection> connection() { return m_connection.get(); }
    // The application id of the active window's program.
    std::optional<QString> activeApplication();

    std::shared_ptr<X11FocusMemory> focus;
    std::shared_ptr<const AppIdResolver> resolver;

private:
    X11ConnectionOnDemand m_connection;
};

} // namespace quorin
