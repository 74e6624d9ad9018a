#pragma once

#include "Domain/Interpretation/Interpretation.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// Readings of copied text that the cards show (a colour, coordinates, ...).
struct InterpretClient {
    // Nothing when the text has no interpretation. Blocking, any thread.
    std::function<std::optional<Interpretation>(const QString &text)> interpret;

    // For a switched-off service: nothing for any text, and no report.
    static InterpretClient disabled();
};

struct InterpretClientKey {
    using Value = InterpretClient;
    static constexpr const char *name = "interpretClient";
    static InterpretClient testValue();
};

} // namespace quorin
