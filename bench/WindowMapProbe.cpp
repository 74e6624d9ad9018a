// Tells when a program's windows are mapped, as the X server reports it, for
// the measuring scripts (run by hand, never in CI):
//
//   window-map-probe PID [TITLE]
//
// Watches every window of process PID (by _NET_WM_PID), those there at the
// start and those made later, and prints "mapped MS WINDOW TITLE" (MS in ms
// since the epoch) at each MapNotify of one, and "unmapped MS WINDOW" at each
// UnmapNotify; with TITLE, only for windows of that title. Prints "ready"
// once it watches. Runs until SIGINT or SIGTERM.

#include "StallProbe.h"
#include "XcbProbeWindow.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using quorin::bench::epochMs;
using quorin::bench::own;

struct Probe {
    xcb_connection_t *c;
    std::uint32_t pid;
    std::string title;
    xcb_atom_t pidAtom;
    xcb_atom_t nameAtom;
    xcb_atom_t utf8;
    std::set<xcb_window_t> watched;

    std::optional<std::uint32_t> pidOf(xcb_window_t window) const
    {
        const auto reply =
            own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    }

    std::string titleOf(xcb_window_t window) const
    {
        const auto reply =
            own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, nameAtom, utf8, 0, 256), nullptr));
        if (!reply)
            return {};
        return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           size_t(xcb_get_property_value_length(reply.get())));
    }

    // Watches `window` (and keeps watching it whoever's it turns out to be:
    // its properties may come after it is made).
    void watch(xcb_window_t window)
    {
        if (!watched.insert(window).second)
            return;
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
    }

    void watchTree(xcb_window_t window)
    {
        watch(window);
        const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            watchTree(children[i]);
    }

    void report(const char *what, xcb_window_t window)
    {
        if (pidOf(window) != pid)
            return;
        const std::string name = titleOf(window);
        if (!title.empty() && name != title)
            return;
        std::printf("%s %lld 0x%x %s\n", what, epochMs(), window, name.c_str());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-map-probe PID [TITLE]\n");
        return 2;
    }
    const int signalFd = quorin::bench::stopSignals();
    const auto display = quorin::bench::XcbProbeWindow::open();
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Probe probe{display->connection(),
                std::uint32_t(std::strtoul(argv[1], nullptr, 10)),
                argc > 2 ? argv[2] : "",
                display->atom("_NET_WM_PID"),
                display->atom("_NET_WM_NAME"),
                display->atom("UTF8_STRING"),
                {}};
    xcb_connection_t *const c = probe.c;
    probe.watchTree(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    std::set<xcb_window_t> mapped;
    for (;;) {
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {signalFd, POLLIN, 0}};
        poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN)
            return 0;
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "display gone\n");
            return 1;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY:
                probe.watch(reinterpret_cast<xcb_create_notify_event_t *>(event)->window);
                break;
            case XCB_REPARENT_NOTIFY:
                probe.watch(reinterpret_cast<xcb_reparent_notify_event_t *>(event)->window);
                break;
            // Each map comes to the window and to its parent: told once.
            case XCB_MAP_NOTIFY: {
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                if (mapped.insert(window).second)
                    probe.report("mapped", window);
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
                if (mapped.erase(window) > 0)
                    probe.report("unmapped", window);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(c);
    }
}
