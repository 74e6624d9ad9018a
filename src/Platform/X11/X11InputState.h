#pragma once

#include "Platform/X11/X11Connection.h"

#include <memory>
#include <optional>

namespace quorin {

// The keyboard and activity state of the display. GUI thread only.
class X11InputState {
public:
    explicit X11InputState(std::shared_ptr<X11Connection> connection);

    // Whether Ctrl is held right now.
    bool isControlHeld();
    // Whether the pointer's left button is held right now, as the server
    // knows it (also while another client, or a drag, has the pointer).
    bool isLeftButtonHeld();

    // Seconds since the last user input, from the MIT-SCREEN-SAVER
    // extension; nothing when the server cannot tell.
    std::optional<double> secondsSinceLastInput();

    // The activity rule: active when the time since the last input is known,
    // finite and not above `seconds` (equal counts as active; a threshold that
    // is not a number is never met).
    static bool isActiveWithin(std::optional<double> idleSeconds, double seconds);

private:
    std::shared_ptr<X11Connection> m_connection;
};

} // namespace quorin
