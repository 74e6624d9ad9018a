/*
 * Hands out one process-wide interpretation service that forwards each text to
 * nativeInterpretation.
 */
#include "ClientsLive/Text/InterpretClientLive.h"

#include "Domain/Interpretation/NativeInterpretation.h"

namespace quorin {

const InterpretClient &nativeInterpretClient()
{
    // As a function-local static, it is initialized once, even when the first calls are
    // concurrent.
    static const InterpretClient client{
        .interpret = [](const QString &text) { return nativeInterpretation(text); },
    };
    return client;
}

} // namespace quorin
