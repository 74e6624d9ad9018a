/*
 * Builds the live window-system client, whose two functions forward to the X11 window-hint
 * helpers.
 */
#include "ClientsLive/WindowSystemClientLive.h"

#include "Platform/X11/X11WindowHints.h"

namespace quorin {

WindowSystemClient liveWindowSystemClient()
{
    return WindowSystemClient{
        .isCompositingManagerRunning = [] { return X11WindowHints::compositingManagerRunning(); },
        .keepOutOfTaskbars = [](quintptr window) { X11WindowHints::keepOutOfTaskbars(window); },
    };
}

} // namespace quorin
