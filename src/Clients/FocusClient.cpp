/*
 * Provides FocusClient's test value: one static set of four placeholder operations, built on first
 * use and copied out on each call.
 */
#include "Clients/FocusClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

FocusClient FocusClientKey::testValue()
{
    // The fallback for restore returns at once without using maximumWait, so it does no waiting of
    // its own.
    static const FocusClient placeholder{
        .remember = placeholderOperation<void>("FocusClient.remember", [] {}),
        .restore = placeholderOperation<bool, std::chrono::milliseconds>("FocusClient.restore", [] { return false; }),
        .giveBack = placeholderOperation<void>("FocusClient.giveBack", [] {}),
        .rememberedWindowPasteKeystroke = placeholderOperation<PasteKeystroke>(
            "FocusClient.rememberedWindowPasteKeystroke", [] { return PasteKeystroke::ctrlV; }),
    };
    return placeholder;
}

} // namespace quorin
