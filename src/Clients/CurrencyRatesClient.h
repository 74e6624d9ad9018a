#pragma once

#include "Domain/Interpretation/CurrencyRateSnapshot.h"

#include <functional>
#include <optional>

namespace quorin {

struct CurrencyRatesClient {
    // The latest exchange rates; nothing when none are at hand. Blocking, any
    // thread: keep it off the GUI thread.
    std::function<std::optional<CurrencyRateSnapshot>()> load;

    // For a switched-off service: nothing, and no report.
    static CurrencyRatesClient disabled();
};

struct CurrencyRatesClientKey {
    using Value = CurrencyRatesClient;
    static constexpr const char *name = "currencyRatesClient";
    static CurrencyRatesClient testValue();
};

} // namespace quorin
