#include "Clients/SummaryClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

SummaryClient SummaryClientKey::testValue()
{
    static const SummaryClient placeholder{
        .availability = placeholderOperation<SummaryModelAvailability>(
            "SummaryClient.availability", [] { return SummaryModelAvailability::modelNotReady; }),
        .summarize = placeholderOperation<std::optional<QString>, const QString &>(
            "SummaryClient.summarize", [] { return std::optional<QString>(); }),
    };
    return placeholder;
}

} // namespace quorin
