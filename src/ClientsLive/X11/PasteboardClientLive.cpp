#include "ClientsLive/X11/PasteboardClientLive.h"

#include "Platform/X11/X11ClipboardManager.h"
#include "Platform/X11/X11ClipboardMapping.h"
#include "Platform/X11/X11ClipboardWatcher.h"

#include <algorithm>
#include <vector>

namespace quorin {

PasteboardFormats dragFormats(const PasteboardPayload &payload)
{
    X11ClipboardMapping::ClipboardFormats mapped = X11ClipboardMapping::dragFormats(payload);
    return PasteboardFormats{std::move(mapped.text), std::move(mapped.formats), std::move(mapped.listText)};
}

PasteboardFormats streamedFormats(qint64 payloadBytes,
                                  const std::function<void(const PasteboardClient::RepresentationSink &)> &payload)
{
    return streamedFormatsInParts(payloadBytes, 1, [&payload](const PasteboardClient::PartSink &add) {
        payload([&add](const QString &uti, QByteArrayView bytes) { add(0, uti, bytes); });
    });
}

PasteboardFormats streamedFormatsInParts(qint64 payloadBytes, int parts,
                                         const std::function<void(const PasteboardClient::PartSink &)> &payload,
                                         const std::shared_ptr<PasteboardFormatsInProgress> &shown)
{
    using X11ClipboardMapping::FormatsBuilder;
    parts = std::max(parts, 1);
    // The first part's builder has room for the whole list, which the
    // others' are joined to; each of those for its share.
    const qsizetype room = FormatsBuilder::uriBytesAtMost(payloadBytes);
    std::vector<FormatsBuilder> builders;
    builders.reserve(size_t(parts));
    builders.emplace_back(room);
    for (int part = 1; part < parts; ++part)
        builders.emplace_back(room / parts);
    if (shown)
        builders.front().showWhileMaking(shown.get());
    try {
        payload([&builders](int part, const QString &uti, QByteArrayView bytes) {
            builders[size_t(part)].add(uti, bytes);
        });
    } catch (...) {
        if (shown)
            shown->fail();
        throw;
    }
    for (size_t part = 1; part < builders.size(); ++part)
        builders.front().append(std::move(builders[part]));
    X11ClipboardMapping::ClipboardFormats mapped = builders.front().take(FormatsBuilder::Order::type);
    return PasteboardFormats{std::move(mapped.text), std::move(mapped.formats), std::move(mapped.listText)};
}

PasteboardClient livePasteboardClient(std::function<bool()> captureRemoteClipboard,
                                      std::shared_ptr<const AppIdResolver> resolver, X11Clipboard::Options options)
{
    const QByteArray displayName = options.displayName;
    const auto clipboard =
        std::make_shared<X11Clipboard>(std::move(captureRemoteClipboard), std::move(resolver), std::move(options));
    return PasteboardClient{
        // Asked of the X server (a round trip): a look right before a write
        // (a kept copy, a rewritten one) sees a copy made elsewhere whose
        // notification is still on its way. The count is looked at as its
        // changes are notified, not by the clock.
        .changeCount = [clipboard] { return clipboard->changeCount(); },
        .readCapture = [clipboard](PasteboardClient::OwnWrite ownWrite) { return clipboard->readCapture(ownWrite); },
        .write = [clipboard](const PasteboardPayload &payload) { clipboard->write(payload); },
        .dragFormats = dragFormats,
        .streamedFormats = streamedFormats,
        .streamedFormatsInParts =
            [](qint64 payloadBytes, int parts, const std::function<void(const PasteboardClient::PartSink &)> &payload,
               const std::shared_ptr<PasteboardFormatsInProgress> &shown) {
                return streamedFormatsInParts(payloadBytes, parts, payload, shown);
            },
        .writeFormats =
            [clipboard](const PasteboardFormats &formats) {
                clipboard->write(
                    X11ClipboardMapping::ClipboardFormats{formats.text, formats.formats, formats.listText});
            },
        .writeFormatsLater =
            [clipboard](const QList<QString> &types, const QFuture<std::optional<PasteboardFormats>> &formats,
                        const std::shared_ptr<PasteboardFormatsInProgress> &shown) {
                clipboard->writeLater(X11ClipboardMapping::outlineFormats(types),
                                      QFuture<std::optional<PasteboardFormats>>(formats).then(
                                          QtFuture::Launch::Sync,
                                          [](std::optional<PasteboardFormats> made)
                                              -> std::optional<X11ClipboardMapping::ClipboardFormats> {
                                              if (!made)
                                                  return std::nullopt;
                                              return X11ClipboardMapping::ClipboardFormats{std::move(made->text),
                                                                                           std::move(made->formats),
                                                                                           std::move(made->listText)};
                                          }),
                                      shown);
            },
        .pasteFailures =
            [clipboard](std::function<void(const QString &)> onFailure) {
                return clipboard->pasteFailures(std::move(onFailure));
            },
        .copyToSelection = [clipboard] { clipboard->copyToSelection(); },
        // X11 has no per-application clipboard access setting.
        .accessBehavior = [] { return PasteboardAccessBehavior::platformDefault; },
        // The XFixes owner changes that the count counts, as they arrive.
        .changes =
            [clipboard](std::function<void()> onChange) {
                X11ClipboardWatcher *watcher = clipboard->watcher();
                if (!watcher)
                    return Subscription();
                const QMetaObject::Connection connection =
                    QObject::connect(watcher, &X11ClipboardWatcher::changed, watcher,
                                     [onChange = std::move(onChange)](qint64) { onChange(); });
                return Subscription([connection] { QObject::disconnect(connection); });
            },
        // The watcher emits `changed` whenever the count rises; without one
        // (no XFixes) the count never changes. Access is never refused.
        .notifiesEveryChange = true,
        .ownerGone =
            [clipboard](std::function<void(qint64)> onOwnerGone) {
                X11ClipboardWatcher *watcher = clipboard->watcher();
                if (!watcher)
                    return Subscription();
                const QMetaObject::Connection connection =
                    QObject::connect(watcher, &X11ClipboardWatcher::ownerGone, watcher, std::move(onOwnerGone));
                return Subscription([connection] { QObject::disconnect(connection); });
            },
        // The selection is taken for as long as the subscription lasts; the
        // manager goes with it, before the clipboard whose watcher it asks.
        // An owner hears its contents were kept only once the server tells
        // that Quorin holds the clipboard.
        .saveRequests =
            [clipboard, displayName](std::function<void(qint64, PasteboardClient::SaveAnswer)> onSaveRequest) {
                std::shared_ptr<X11ClipboardManager> manager =
                    X11ClipboardManager::create(clipboard->watcher(), displayName);
                if (!manager)
                    return Subscription();
                QObject::connect(manager.get(), &X11ClipboardManager::saveRequested, manager.get(),
                                 [clipboard, onSaveRequest = std::move(onSaveRequest)](
                                     qint64 ownedAtCount, const X11ClipboardManager::Answer &answer) {
                                     onSaveRequest(ownedAtCount, [clipboard, answer](bool kept) {
                                         answer(kept && clipboard->holdsClipboard());
                                     });
                                 });
                return Subscription([clipboard, manager]() mutable { manager.reset(); });
            },
    };
}

} // namespace quorin
