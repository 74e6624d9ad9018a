/*
 * Builds CurrencyRatesClient's two ready-made values: a shared test value and a disabled client.
 */
#include "Clients/CurrencyRatesClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

CurrencyRatesClient CurrencyRatesClientKey::testValue()
{
    // Made once on the first call and copied out after that; placeholderOperation gets the
    // operation's name and a fallback that finds no rates.
    static const CurrencyRatesClient placeholder{
        .load = placeholderOperation<std::optional<CurrencyRateSnapshot>>(
            "CurrencyRatesClient.load", [] { return std::optional<CurrencyRateSnapshot>(); }),
    };
    return placeholder;
}

// A fresh client on each call, with no placeholderOperation around its lambda.
CurrencyRatesClient CurrencyRatesClient::disabled()
{
    return {.load = [] { return std::optional<CurrencyRateSnapshot>(); }};
}

} // namespace quorin
