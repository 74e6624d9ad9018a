/*
 * Asks X11Desktop::activeApplication on every call, with no cache, and answers nullopt when there
 * is no desktop.
 */
#include "ClientsLive/X11/FrontmostAppClientLive.h"

namespace quorin {

FrontmostAppClient liveFrontmostAppClient(std::shared_ptr<X11Desktop> desktop)
{
    return FrontmostAppClient{
        .frontmostBundleID = [desktop]() -> std::optional<QString> {
            if (!desktop)
                return std::nullopt;
            return desktop->activeApplication();
        },
    };
}

} // namespace quorin
