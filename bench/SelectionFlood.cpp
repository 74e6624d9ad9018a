// A client that asks for the clipboard again and again and reads nothing,
// for bench/measure-paste (run by hand, never in CI):
//
//   selection-flood TARGET [requests (default 20)] [hold seconds (default 10)]
//
// Asks the owner of CLIPBOARD for TARGET <requests> times at once, each time
// into a property of its own on one window, and reads none of the answers.
// Prints "answered N taken M" (M: not refused) once every request is
// answered or 60 s have passed, keeps its window <hold> seconds more (an
// owner that serves by INCR waits for reads that never come), and exits.

#include "XcbProbeWindow.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: selection-flood TARGET [requests] [hold seconds]\n");
        return 2;
    }
    const std::string target = argv[1];
    const int requests = argc > 2 ? std::atoi(argv[2]) : 20;
    const int hold = argc > 3 ? std::atoi(argv[3]) : 10;

    const auto probe = quorin::bench::XcbProbeWindow::open();
    if (!probe) {
        std::fprintf(stderr, "selection-flood: no display\n");
        return 1;
    }
    xcb_connection_t *const connection = probe->connection();
    const xcb_atom_t clipboard = probe->atom("CLIPBOARD");
    const xcb_atom_t asked = probe->atom(target);
    for (int i = 0; i < requests; ++i)
        xcb_convert_selection(connection, probe->window(), clipboard, asked,
                              probe->atom("QUORIN_FLOOD_" + std::to_string(i)), XCB_CURRENT_TIME);
    xcb_flush(connection);

    int answered = 0;
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answered < requests && std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&descriptor, 1, 100);
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                ++answered;
                if (reinterpret_cast<const xcb_selection_notify_event_t *>(event)->property != XCB_ATOM_NONE)
                    ++taken;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            break;
    }
    std::printf("answered %d taken %d\n", answered, taken);
    std::fflush(stdout);
    sleep(unsigned(hold));
    return 0;
}
