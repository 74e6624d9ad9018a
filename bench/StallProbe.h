#pragma once

// What the probes that time a program's GUI thread from outside share: the
// signals that end them, and their loop, which asks the program, waits for its
// answer, and asks again `interval` after each answer. The time to an answer
// is how long the program's event loop was kept from running (and a little
// more). The loop prints its ready line at the first answer, then "stall
// START MS" (START in ms since the epoch) for each answer that took
// `reportedMs` or more, and at SIGINT or SIGTERM "longest MS asked N" (after
// "unanswered for MS ms at the end" when the last ask waited longer).

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace quorin::bench {

inline long long epochMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Blocks SIGINT and SIGTERM and returns a descriptor that reads them.
inline int stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

struct StallProbeSteps {
    // Sends the question (the loop flushes it).
    std::function<void()> ask;
    // Whether `event` is the answer to the last question.
    std::function<bool(const xcb_generic_event_t &)> isAnswer;
    // Prints the ready line.
    std::function<void()> ready;
    // Runs after each answer, before the pause.
    std::function<void()> answered = [] {};
};

// Runs until SIGINT or SIGTERM (status 0) or the display goes (status 1).
inline int runStallProbe(xcb_connection_t *connection, int signalFd, std::chrono::milliseconds interval,
                         long long reportedMs, const StallProbeSteps &steps)
{
    using SteadyClock = std::chrono::steady_clock;
    const auto msSince = [](SteadyClock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    };
    long long longest = 0;
    long long asked = 0;
    bool ready = false;
    for (;;) {
        const auto sent = SteadyClock::now();
        const long long sentMs = epochMs();
        steps.ask();
        xcb_flush(connection);
        bool answered = false;
        while (!answered) {
            pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {signalFd, POLLIN, 0}};
            poll(fds, 2, 100);
            if (fds[1].revents & POLLIN) {
                const long long ms = msSince(sent);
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
                answered = answered || steps.isAnswer(*event);
                std::free(event);
            }
        }
        const long long ms = msSince(sent);
        if (!ready) {
            ready = true;
            steps.ready();
            std::fflush(stdout);
        } else {
            longest = std::max(longest, ms);
            ++asked;
            if (ms >= reportedMs) {
                std::printf("stall %lld %lld\n", sentMs, ms);
                std::fflush(stdout);
            }
        }
        steps.answered();
        usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(interval).count()));
    }
}

} // namespace quorin::bench
