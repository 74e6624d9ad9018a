// Measures how long a running program's GUI thread takes to answer, from
// outside it, the way a window manager asks whether a window still
// answers, for the measuring scripts (run by hand, never in CI):
//
//   window-ping-probe PID [interval ms (default 10)] [reported ms (default 50)]
//
// Finds a window of process PID (by _NET_WM_PID) that takes _NET_WM_PING
// (every Qt window does, mapped or not), then sends it _NET_WM_PING, again
// <interval> ms after each answer: the time to an answer is how long the
// program's event loop was kept from running (and a little more). Waits up
// to ten minutes for such a window. Prints "ready WINDOW" once it is
// answered, then the stalls of <reported> ms or more as StallProbe.h tells.

#include "StallProbe.h"
#include "XcbProbeWindow.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using quorin::bench::own;

std::vector<xcb_window_t> children(xcb_connection_t *c, xcb_window_t window)
{
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *first = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
}

std::optional<std::uint32_t> cardinal(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const auto reply =
        own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

bool takesPing(xcb_connection_t *c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t ping)
{
    const auto reply =
        own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, ping) != atoms + count;
}

// A window of `pid`, anywhere in the tree, that takes the ping.
std::optional<xcb_window_t> pingableWindow(xcb_connection_t *c, xcb_window_t root, std::uint32_t pid,
                                           xcb_atom_t pidAtom, xcb_atom_t protocols, xcb_atom_t ping)
{
    std::vector<xcb_window_t> pending{root};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        if (cardinal(c, window, pidAtom) == pid && takesPing(c, window, protocols, ping))
            return window;
        for (const xcb_window_t child : children(c, window))
            pending.push_back(child);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-ping-probe PID [interval ms] [reported ms]\n");
        return 2;
    }
    const auto pid = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    const auto interval = std::chrono::milliseconds(argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10);
    const long long reportedMs = argc > 3 ? std::strtoll(argv[3], nullptr, 10) : 50;

    const int signalFd = quorin::bench::stopSignals();
    const auto probe = quorin::bench::XcbProbeWindow::open();
    if (!probe) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_connection_t *const c = probe->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = probe->atom("_NET_WM_PID");
    const xcb_atom_t protocols = probe->atom("WM_PROTOCOLS");
    const xcb_atom_t ping = probe->atom("_NET_WM_PING");

    std::optional<xcb_window_t> target;
    for (int tries = 0; tries < 6000 && !target; ++tries) {
        target = pingableWindow(c, root, pid, pidAtom, protocols, ping);
        if (!target)
            usleep(100'000);
    }
    if (!target) {
        std::fprintf(stderr, "no window of %u takes a ping\n", pid);
        return 1;
    }
    // The answer goes to the root window, for the eyes of those that take
    // its structure's events (Qt sends it so) or its children's.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);

    std::uint32_t serial = 0; // a time stamp, to tell the answers apart
    return quorin::bench::runStallProbe(
        c, signalFd, interval, reportedMs,
        {.ask =
             [&] {
                 xcb_client_message_event_t message{};
                 message.response_type = XCB_CLIENT_MESSAGE;
                 message.format = 32;
                 message.window = *target;
                 message.type = protocols;
                 message.data.data32[0] = ping;
                 message.data.data32[1] = ++serial;
                 message.data.data32[2] = *target;
                 xcb_send_event(c, 0, *target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
             },
         .isAnswer =
             [&](const xcb_generic_event_t &event) {
                 if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                     return false;
                 const auto &answer = reinterpret_cast<const xcb_client_message_event_t &>(event);
                 return answer.type == protocols && answer.data.data32[0] == ping && answer.data.data32[1] == serial;
             },
         .ready = [&] { std::printf("ready 0x%x\n", *target); }});
}
