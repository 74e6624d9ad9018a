// Watches an XEmbed system tray for a program's icon, for the start-up
// measuring scripts (run by hand, never in CI):
//
//   tray-icon-probe <tray window> <start, ms since the epoch> <class>...
//
// Prints the milliseconds from <start> to the moment a window whose WM_CLASS
// holds one of the classes (any case) is docked under the tray window, and to
// the moment that window first shows a pixel that is not the tray's
// background: "docked painted". A program can dock its icon long before it
// draws it; what its user sees is the painted one. Exits 1 when nothing is
// painted within 20 seconds.

#include "XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorin::bench::own;

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool hasClass(xcb_connection_t *connection, xcb_window_t window, const std::vector<std::string> &classes)
{
    const auto reply = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0)
        return false;
    // "instance\0class\0": both names, searched as one text.
    std::string names(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      std::size_t(xcb_get_property_value_length(reply.get())));
    std::replace(names.begin(), names.end(), '\0', ' ');
    names = lowered(names);
    return std::any_of(classes.begin(), classes.end(),
                       [&names](const std::string &name) { return names.find(name) != std::string::npos; });
}

std::optional<xcb_window_t> findDocked(xcb_connection_t *connection, xcb_window_t parent,
                                       const std::vector<std::string> &classes)
{
    const auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (hasClass(connection, children[i], classes))
            return children[i];
        if (const auto found = findDocked(connection, children[i], classes))
            return found;
    }
    return std::nullopt;
}

// The window's pixels, 32 bits each (Xvfb's depth-24 Z pixmaps); nothing while
// it cannot be read (not yet mapped).
std::optional<std::vector<std::uint32_t>> pixels(xcb_connection_t *connection, xcb_window_t window, int x, int y,
                                                 int width, int height)
{
    const auto image =
        own(xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(x),
                                              std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u),
                                nullptr));
    if (!image || image->depth != 24)
        return std::nullopt;
    const auto *data = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    std::vector<std::uint32_t> result(data, data + count);
    for (std::uint32_t &pixel : result)
        pixel &= 0xffffff;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: tray-icon-probe <tray window> <start ms> <class>...\n", stderr);
        return 2;
    }
    const auto tray = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const long long start = std::strtoll(argv[2], nullptr, 10);
    std::vector<std::string> classes;
    for (int i = 3; i < argc; ++i)
        classes.push_back(lowered(argv[i]));

    xcb_connection_t *const connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("tray-icon-probe: no X display\n", stderr);
        return 2;
    }
    // The tray's background, at its right end, where no icon sits.
    const auto trayGeometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, tray), nullptr));
    if (!trayGeometry) {
        std::fputs("tray-icon-probe: no such tray window\n", stderr);
        return 2;
    }
    const auto background = pixels(connection, tray, trayGeometry->width - 1, trayGeometry->height / 2, 1, 1);
    if (!background || background->empty()) {
        std::fputs("tray-icon-probe: cannot read the tray's background\n", stderr);
        return 2;
    }

    std::optional<xcb_window_t> icon;
    long long docked = -1;
    const long long giveUp = nowMs() + 20000;
    while (nowMs() < giveUp) {
        if (!icon) {
            icon = findDocked(connection, tray, classes);
            if (icon)
                docked = nowMs() - start;
        }
        if (icon) {
            const auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, *icon), nullptr));
            if (geometry && geometry->width > 0 && geometry->height > 0) {
                const auto shown = pixels(connection, *icon, 0, 0, geometry->width, geometry->height);
                if (shown && std::any_of(shown->begin(), shown->end(), [&background](std::uint32_t pixel) {
                        return pixel != background->front();
                    })) {
                    std::printf("%lld %lld\n", docked, nowMs() - start);
                    xcb_disconnect(connection);
                    return 0;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("%lld -\n", docked);
    xcb_disconnect(connection);
    return 1;
}
