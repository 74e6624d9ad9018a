#pragma once

#include "Clients/SummaryModelAvailability.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// One-phrase summaries from an on-device language model.
struct SummaryClient {
    // Any thread; returns at once.
    std::function<SummaryModelAvailability()> availability;
    // A short summary of `text`; nothing when none could be made. Blocking,
    // any thread: keep it off the GUI thread.
    std::function<std::optional<QString>(const QString &text)> summarize;
};

struct SummaryClientKey {
    using Value = SummaryClient;
    static constexpr const char *name = "summaryClient";
    // Reports each call; the model is never ready.
    static SummaryClient testValue();
};

} // namespace quorin
