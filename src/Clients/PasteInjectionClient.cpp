#include "Clients/PasteInjectionClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PasteInjectionClient PasteInjectionClientKey::testValue()
{
    static const PasteInjectionClient placeholder{
        .isSecureInputActive =
            placeholderOperation<bool>("PasteInjectionClient.isSecureInputActive", [] { return false; }),
        .secureInputCulpritName = placeholderOperation<std::optional<QString>>(
            "PasteInjectionClient.secureInputCulpritName", [] { return std::optional<QString>(); }),
        .postCommandV = placeholderOperation<void, PasteKeystroke>("PasteInjectionClient.postCommandV", [] {}),
    };
    return placeholder;
}

} // namespace quorin
