#pragma once

#include <functional>

namespace quorin {

// The pointer's buttons as the X server knows them. During a drag Qt stops
// reporting the buttons once the pointer leaves the window the drag started
// in, so whoever follows a drag asks the server.
struct PointerStateClient {
    // Whether the left button is held now. GUI thread.
    std::function<bool()> isLeftButtonDown;
};

struct PointerStateClientKey {
    using Value = PointerStateClient;
    static constexpr const char *name = "pointerStateClient";
    // Reports each call and answers false.
    static PointerStateClient testValue();
};

} // namespace quorin
