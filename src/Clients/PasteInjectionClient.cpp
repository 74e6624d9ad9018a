#include "Clients/PasteInjectionClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PasteInjectionClient PasteInjectionClientKey::testValue()
{
    static const PasteInjectionClient placeholder{
        placeholderOperation<bool>("PasteInjectionClient.isSecureInputActive", [] { return false; }),
        placeholderOperation<std::optional<QString>>("PasteInjectionClient.secureInputCulpritName",
                                                     [] { return std::optional<QString>(); }),
        placeholderOperation<void>("PasteInjectionClient.postCommandV", [] {}),
    };
    return placeholder;
}

} // namespace quorin
