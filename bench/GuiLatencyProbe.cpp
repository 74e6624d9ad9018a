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

#include "StallProbe.h"
#include "XcbProbeWindow.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const auto interval = std::chrono::milliseconds(argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5);
    const int signalFd = quorin::bench::stopSignals();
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
    return quorin::bench::runStallProbe(
        connection, signalFd, interval, 50,
        {.ask = [&] { xcb_convert_selection(connection, window, manager, timestamp, property, XCB_CURRENT_TIME); },
         .isAnswer = [](const xcb_generic_event_t &event) { return (event.response_type & 0x7f) == XCB_SELECTION_NOTIFY; },
         // The first answer may come from before Quorin took the selection.
         .ready = [] { std::printf("ready\n"); },
         .answered = [&] { xcb_delete_property(connection, window, property); }});
}
