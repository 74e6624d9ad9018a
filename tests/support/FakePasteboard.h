#pragma once

#include "Clients/PasteboardClient.h"

#include <QCoreApplication>
#include <QException>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorin::testing {

// A clipboard for tests: a change count the test sets, reads that complete at
// once with `content` or stay pending until the test completes them, a record
// of every write, and change notifications sent when the test says.
class FakePasteboard {
public:
    using Read = QPromise<std::optional<RawCapture>>;

    qint64 count = 0;
    PasteboardAccessBehavior access = PasteboardAccessBehavior::platformDefault;
    // What an immediate read yields; its change count is set to `count`.
    std::optional<RawCapture> content;
    // Reads stay pending in `pendingReads` until completed.
    bool deferReads = false;

    int accessQueries = 0;
    int countQueries = 0;
    int reads = 0;
    // What each read asked of Quorin's own writes.
    std::vector<PasteboardClient::OwnWrite> ownWrites;
    // Calls of copyToSelection.
    int selectionCopies = 0;
    std::vector<std::shared_ptr<Read>> pendingReads;
    std::vector<PasteboardPayload> writes;
    // Writes of formats made elsewhere (of the fake's empty drag formats).
    std::vector<PasteboardFormats> formatWrites;
    // Writes of formats still being made: the types offered, the formats
    // to come, and where they show as they are made.
    struct LaterWrite {
        QList<QString> types;
        QFuture<std::optional<PasteboardFormats>> formats;
        std::shared_ptr<PasteboardFormatsInProgress> shown;
    };
    std::vector<LaterWrite> laterWrites;
    // The subscribers to change notifications, by subscription.
    std::map<int, std::function<void()>> subscribers;
    // Who hears that the owner went away, and who is asked to keep the
    // contents (the clipboard manager's part), while subscribed.
    std::function<void(qint64 ownedAtCount)> ownerGoneSubscriber;
    std::function<void(qint64 ownedAtCount, PasteboardClient::SaveAnswer answer)> saveSubscriber;

    // The owner of the contents at `count` goes away: the count moves on.
    void ownerGoes()
    {
        const qint64 ownedAt = count++;
        if (ownerGoneSubscriber)
            ownerGoneSubscriber(ownedAt);
    }

    // Changes the content as a copy in another application does.
    void copy(RawCapture capture)
    {
        ++count;
        content = std::move(capture);
    }

    // Sends the change notification to every subscriber.
    void notify()
    {
        const auto current = subscribers;
        for (const auto &[key, onChange] : current)
            if (subscribers.count(key))
                onChange();
    }

    // A copy and its change notification.
    void copyAndNotify(RawCapture capture)
    {
        copy(std::move(capture));
        notify();
    }

    // Completes the oldest pending read with `capture` and delivers the
    // completion to whoever waits for it on this thread.
    void completeRead(std::optional<RawCapture> capture)
    {
        const auto read = pendingReads.front();
        pendingReads.erase(pendingReads.begin());
        if (capture)
            capture->changeCount = count;
        read->addResult(std::move(capture));
        read->finish();
        QCoreApplication::sendPostedEvents();
    }

    // Fails the oldest pending read.
    void failRead()
    {
        const auto read = pendingReads.front();
        pendingReads.erase(pendingReads.begin());
        read->setException(std::make_exception_ptr(QException()));
        read->finish();
        QCoreApplication::sendPostedEvents();
    }

    static PasteboardClient client(const std::shared_ptr<FakePasteboard> &board)
    {
        return PasteboardClient{
            .changeCount =
                [board] {
                    ++board->countQueries;
                    return board->count;
                },
            .readCapture =
                [board](PasteboardClient::OwnWrite ownWrite) {
                    ++board->reads;
                    board->ownWrites.push_back(ownWrite);
                    auto read = std::make_shared<Read>();
                    read->start();
                    QFuture<std::optional<RawCapture>> future = read->future();
                    if (board->deferReads) {
                        board->pendingReads.push_back(read);
                    } else {
                        std::optional<RawCapture> capture = board->content;
                        if (capture)
                            capture->changeCount = board->count;
                        read->addResult(std::move(capture));
                        read->finish();
                    }
                    return future;
                },
            .write =
                [board](const PasteboardPayload &payload) {
                    board->writes.push_back(payload);
                    ++board->count;
                },
            // Drags are not the fake's concern: it offers nothing.
            .dragFormats = [](const PasteboardPayload &) { return PasteboardFormats(); },
            .streamedFormats =
                [](qint64, const std::function<void(const PasteboardClient::RepresentationSink &)> &payload) {
                    payload([](const QString &, QByteArrayView) {});
                    return PasteboardFormats();
                },
            .streamedFormatsInParts =
                [](qint64, int, const std::function<void(const PasteboardClient::PartSink &)> &payload,
                   const std::shared_ptr<PasteboardFormatsInProgress> &) {
                    payload([](int, const QString &, QByteArrayView) {});
                    return PasteboardFormats();
                },
            .writeFormats =
                [board](const PasteboardFormats &formats) {
                    board->formatWrites.push_back(formats);
                    ++board->count;
                },
            .writeFormatsLater =
                [board](const QList<QString> &types, const QFuture<std::optional<PasteboardFormats>> &formats,
                        const std::shared_ptr<PasteboardFormatsInProgress> &shown) {
                    board->laterWrites.push_back({types, formats, shown});
                    ++board->count;
                },
            .pasteFailures = [](const std::function<void(const QString &)> &) { return Subscription(); },
            .copyToSelection = [board] { ++board->selectionCopies; },
            .accessBehavior =
                [board] {
                    ++board->accessQueries;
                    return board->access;
                },
            .changes =
                [board](std::function<void()> onChange) {
                    static int nextKey = 0;
                    const int key = nextKey++;
                    board->subscribers.emplace(key, std::move(onChange));
                    return Subscription([weak = std::weak_ptr<FakePasteboard>(board), key] {
                        if (const auto alive = weak.lock())
                            alive->subscribers.erase(key);
                    });
                },
            .ownerGone =
                [board](std::function<void(qint64)> onOwnerGone) {
                    board->ownerGoneSubscriber = std::move(onOwnerGone);
                    return Subscription([weak = std::weak_ptr<FakePasteboard>(board)] {
                        if (const auto alive = weak.lock())
                            alive->ownerGoneSubscriber = nullptr;
                    });
                },
            .saveRequests =
                [board](std::function<void(qint64, PasteboardClient::SaveAnswer)> onSaveRequest) {
                    board->saveSubscriber = std::move(onSaveRequest);
                    return Subscription([weak = std::weak_ptr<FakePasteboard>(board)] {
                        if (const auto alive = weak.lock())
                            alive->saveSubscriber = nullptr;
                    });
                },
        };
    }
};

// A plain-text capture.
inline RawCapture textCapture(const QString &text, std::optional<QString> source = std::nullopt)
{
    return RawCapture({{QStringLiteral("public.utf8-plain-text"), text.toUtf8()}}, std::move(source), 0,
                      {QStringLiteral("public.utf8-plain-text")});
}

} // namespace quorin::testing
