#include "Clients/PasteboardClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

PasteboardClient PasteboardClientKey::testValue()
{
    static const PasteboardClient placeholder{
        .changeCount = placeholderOperation<qint64>("PasteboardClient.changeCount", [] { return qint64(0); }),
        .readCapture = placeholderOperation<QFuture<std::optional<RawCapture>>, PasteboardClient::OwnWrite>(
            "PasteboardClient.readCapture", [] { return QtFuture::makeReadyFuture(std::optional<RawCapture>()); }),
        .write = placeholderOperation<void, const PasteboardPayload &>("PasteboardClient.write", [] {}),
        .dragFormats = placeholderOperation<PasteboardFormats, const PasteboardPayload &>(
            "PasteboardClient.dragFormats", [] { return PasteboardFormats(); }),
        .streamedFormats =
            placeholderOperation<PasteboardFormats, qint64,
                                 const std::function<void(const PasteboardClient::RepresentationSink &)> &>(
                "PasteboardClient.streamedFormats", [] { return PasteboardFormats(); }),
        .streamedFormatsInParts = placeholderOperation<PasteboardFormats, qint64, int,
                                                       const std::function<void(const PasteboardClient::PartSink &)> &,
                                                       const std::shared_ptr<PasteboardFormatsInProgress> &>(
            "PasteboardClient.streamedFormatsInParts", [] { return PasteboardFormats(); }),
        .writeFormats = placeholderOperation<void, const PasteboardFormats &>("PasteboardClient.writeFormats", [] {}),
        .writeFormatsLater =
            placeholderOperation<void, const QList<QString> &, const QFuture<std::optional<PasteboardFormats>> &,
                                 const std::shared_ptr<PasteboardFormatsInProgress> &>(
                "PasteboardClient.writeFormatsLater", [] {}),
        .pasteFailures = [](const std::function<void(const QString &)> &) { return Subscription(); },
        // A clipboard without a selection of its own: nothing to report.
        .copyToSelection = [] {},
        .accessBehavior = placeholderOperation<PasteboardAccessBehavior>(
            "PasteboardClient.accessBehavior", [] { return PasteboardAccessBehavior::platformDefault; }),
        .changes = [](const std::function<void()> &) { return Subscription(); },
        .ownerGone = [](const std::function<void(qint64)> &) { return Subscription(); },
        .saveRequests =
            [](const std::function<void(qint64, PasteboardClient::SaveAnswer)> &) { return Subscription(); },
    };
    return placeholder;
}

} // namespace quorin
