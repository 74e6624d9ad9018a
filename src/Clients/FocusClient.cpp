#include "Clients/FocusClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

FocusClient FocusClientKey::testValue()
{
    static const FocusClient placeholder{
        .remember = placeholderOperation<void>("FocusClient.remember", [] {}),
        .restore = placeholderOperation<bool, std::chrono::milliseconds>("FocusClient.restore", [] { return false; }),
        .giveBack = placeholderOperation<void>("FocusClient.giveBack", [] {}),
        .rememberedWindowIsTerminal =
            placeholderOperation<bool>("FocusClient.rememberedWindowIsTerminal", [] { return false; }),
    };
    return placeholder;
}

} // namespace quorin
