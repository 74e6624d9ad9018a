// Measures how long a running Quorin's GUI thread takes to answer, from
// outside it, for the measuring scripts (run by hand, never in CI):
//
//   gui-latency-probe [interval ms (default 5)]
//
// Asks the owner of CLIPBOARD_MANAGER, which Quorin answers on its GUI
// thread, for its TIMESTAMP, again <interval> ms after each answer: the time
// to an answer is how long the GUI thread's event loop was kept from running
// (and a little more). Prints "ready" once it is answered, then "stall START
// MS" (START in ms since the epoch) for each answer that took 50 ms or more,
// and at SIGINT or SIGTERM "longest MS asked N" and exits.

#include "XcbReply.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using quorin::bench::own;

using SteadyClock = std::chrono::steady_clock;

long long epochMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto reply = own(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

int main(int argc, char **argv)
{
    const auto interval = std::chrono::milliseconds(argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5);
    constexpr long long reportedMs = 50;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t manager = atom(connection, "CLIPBOARD_MANAGER");
    const xcb_atom_t timestamp = atom(connection, "TIMESTAMP");
    const xcb_atom_t property = atom(connection, "_QUORIN_LATENCY_PROBE");

    long long longest = 0;
    long long asked = 0;
    bool ready = false;
    for (;;) {
        const auto sent = SteadyClock::now();
        const long long sentMs = epochMs();
        xcb_convert_selection(connection, window, manager, timestamp, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        bool answered = false;
        while (!answered) {
            pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {signalFd, POLLIN, 0}};
            poll(fds, 2, 100);
            if (fds[1].revents & POLLIN) {
                const long long ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sent).count();
                if (ms > longest)
                    std::printf("unanswered for %lld ms at the end\n", ms);
                std::printf("longest %lld asked %lld\n", longest, asked);
                xcb_disconnect(connection);
                return 0;
            }
            if (xcb_connection_has_error(connection)) {
                std::fprintf(stderr, "display gone\n");
                return 1;
            }
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
                    answered = true;
                std::free(event);
            }
        }
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sent).count();
        if (!ready) {
            // The first answer may come from before Quorin took the selection.
            ready = true;
            std::printf("ready\n");
            std::fflush(stdout);
        } else {
            longest = std::max(longest, ms);
            ++asked;
            if (ms >= reportedMs) {
                std::printf("stall %lld %lld\n", sentMs, ms);
                std::fflush(stdout);
            }
        }
        xcb_delete_property(connection, window, property);
        usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(interval).count()));
    }
}
