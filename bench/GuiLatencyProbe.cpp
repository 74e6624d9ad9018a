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

#include "XcbProbeWindow.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

using SteadyClock = std::chrono::steady_clock;

long long epochMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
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

    const auto probe = quorin::bench::XcbProbeWindow::open();
    if (!probe) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_connection_t *const connection = probe->connection();
    const xcb_window_t window = probe->window();
    const xcb_atom_t manager = probe->atom("CLIPBOARD_MANAGER");
    const xcb_atom_t timestamp = probe->atom("TIMESTAMP");
    const xcb_atom_t property = probe->atom("_QUORIN_LATENCY_PROBE");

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
