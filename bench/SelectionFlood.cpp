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

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: selection-flood TARGET [requests] [hold seconds]\n");
        return 2;
    }
    const std::string target = argv[1];
    const int requests = argc > 2 ? std::atoi(argv[2]) : 20;
    const int hold = argc > 3 ? std::atoi(argv[3]) : 10;

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "selection-flood: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t asked = atom(connection, target);
    for (int i = 0; i < requests; ++i)
        xcb_convert_selection(connection, window, clipboard, asked,
                              atom(connection, "QUORIN_FLOOD_" + std::to_string(i)), XCB_CURRENT_TIME);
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
    xcb_disconnect(connection);
    return 0;
}
