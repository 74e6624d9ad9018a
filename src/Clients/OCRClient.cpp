#include "Clients/OCRClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

OCRClient OCRClientKey::testValue()
{
    static const OCRClient placeholder{
        .recognizeText = placeholderOperation<std::optional<QString>, const ByteSource &, const CancellationToken &>(
            "OCRClient.recognizeText", [] { return std::optional<QString>(); }),
    };
    return placeholder;
}

} // namespace quorin
