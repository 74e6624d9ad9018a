/*
 * Builds a summary service that always reports the device ineligible and summarizes nothing.
 */
#include "ClientsLive/SummaryClientLive.h"

namespace quorin {

SummaryClient liveSummaryClient()
{
    return SummaryClient{
        [] { return SummaryModelAvailability::deviceNotEligible; },
        [](const QString &) -> std::optional<QString> { return std::nullopt; },
    };
}

} // namespace quorin
