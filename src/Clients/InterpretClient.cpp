/*
 * Provides InterpretClient's test value, a shared static built on first use, and disabled(), a
 * fresh client on each call whose interpret ignores its text.
 */
#include "Clients/InterpretClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

InterpretClient InterpretClientKey::testValue()
{
    static const InterpretClient placeholder{
        .interpret = placeholderOperation<std::optional<Interpretation>, const QString &>(
            "InterpretClient.interpret", [] { return std::optional<Interpretation>(); }),
    };
    return placeholder;
}

InterpretClient InterpretClient::disabled()
{
    return {.interpret = [](const QString &) { return std::optional<Interpretation>(); }};
}

} // namespace quorin
