#include "Clients/PasteboardClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PasteboardClient PasteboardClientKey::testValue()
{
    static const PasteboardClient placeholder{
        placeholderOperation<qint64>("PasteboardClient.changeCount", [] { return qint64(0); }),
        placeholderOperation<QFuture<std::optional<RawCapture>>>(
            "PasteboardClient.readCapture", [] { return QtFuture::makeReadyFuture(std::optional<RawCapture>()); }),
        placeholderOperation<void, const PasteboardPayload &>("PasteboardClient.write", [] {}),
        placeholderOperation<PasteboardAccessBehavior>("PasteboardClient.accessBehavior",
                                                       [] { return PasteboardAccessBehavior::platformDefault; }),
    };
    return placeholder;
}

} // namespace quorin
