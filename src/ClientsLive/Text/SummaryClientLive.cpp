/*
 * Fills the summary service's two named fields with constant answers that need no model or state.
 */
#include "ClientsLive/Text/SummaryClientLive.h"

namespace quorin {

SummaryClient liveSummaryClient()
{
    return SummaryClient{
        .availability = [] { return SummaryModelAvailability::deviceNotEligible; },
        .summarize = [](const QString &) -> std::optional<QString> { return std::nullopt; },
    };
}

} // namespace quorin
