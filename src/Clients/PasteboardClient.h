#pragma once

#include "Clients/PasteboardAccessBehavior.h"
#include "Clients/PasteboardFormats.h"
#include "Clients/PasteboardFormatsInProgress.h"
#include "Clients/Subscription.h"
#include "Domain/PasteboardPayload.h"
#include "Domain/RawCapture.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// The system clipboard.
struct PasteboardClient {
    // The answer to a request to keep the clipboard's contents: true when
    // they were kept.
    using SaveAnswer = std::function<void(bool kept)>;

    // A counter that changes whenever the clipboard's contents change; only
    // inequality matters. GUI thread.
    std::function<qint64()> changeCount;
    // What a read takes of contents that are Quorin's own write (see
    // write()): all of it, as of any copy, or only their type identifiers,
    // the self-write marker among them, which is all it takes to know them
    // (the contents of a paste of a million files are then not read back).
    enum class OwnWrite { whole, typesOnly };

    // One read of the clipboard's current contents, whose change count is the
    // one at the time of the read; nothing when there is nothing to capture.
    // Called on the GUI thread, it never blocks it: the read runs elsewhere
    // (another application's data may take long to arrive) and the future
    // completes later. Continue with QFuture::then(context, ...).
    std::function<QFuture<std::optional<RawCapture>>(OwnWrite ownWrite)> readCapture;
    // Replaces the clipboard's contents with the payload's representations, in
    // order, marked as Quorin's own write. GUI thread.
    std::function<void(const PasteboardPayload &payload)> write;
    // What a drag offers for the payload: the formats a write would put on
    // the clipboard, without the self-write and source markers (a drag is
    // not a clipboard write). Pure; any thread.
    std::function<PasteboardFormats(const PasteboardPayload &payload)> dragFormats;
    // One representation handed over: its type identifier and its bytes, both
    // valid only during the call.
    using RepresentationSink = std::function<void(const QString &uti, QByteArrayView bytes)>;
    // dragFormats() of a payload too long to be held as a list, which
    // `payload` hands to the sink it is given one representation at a time
    // (a stored list of a million files, each entry a representation, goes
    // straight into one block of text/uri-list): the formats of its
    // representations in type order, those of one type in the order they
    // came, whatever order the types came in. `payloadBytes`, the bytes its
    // representations hold (0: not known), lets the room for them be made at
    // once. What `payload` throws, this throws. Pure; any thread.
    std::function<PasteboardFormats(qint64 payloadBytes,
                                    const std::function<void(const RepresentationSink &add)> &payload)>
        streamedFormats;
    // One representation of a payload handed over in parts: the number of
    // its part (from 0), its type identifier and its bytes, both valid only
    // during the call.
    using PartSink = std::function<void(int part, const QString &uti, QByteArrayView bytes)>;
    // streamedFormats() of a payload that `payload` hands to the sink in
    // `parts` parts at once, each from a thread of its own: the formats of
    // the representations as if each part's had been handed over after
    // those of the parts before it. The sink may be called from several
    // threads at the same time, for different parts; those of one part one
    // after the other. What `payload` throws, this throws (and `shown`
    // fails). With `shown`, a file list's formats are shown there as they
    // are made: the first part's as its rows come, each other one as it is
    // joined to those before. Any thread.
    std::function<PasteboardFormats(qint64 payloadBytes, int parts,
                                    const std::function<void(const PartSink &add)> &payload,
                                    const std::shared_ptr<PasteboardFormatsInProgress> &shown)>
        streamedFormatsInParts;
    // write() for a payload already turned into dragFormats(payload): the
    // clipboard gets the same formats and markers. A payload of a million
    // files takes a tenth of a second to turn, which can so be done off the
    // GUI thread. GUI thread.
    std::function<void(const PasteboardFormats &formats)> writeFormats;
    // writeFormats() for formats still being made: the clipboard is taken at
    // once, offering the formats that a payload of `types` (its type
    // identifiers) is written as. A reader of a text or a file list (what
    // `shown` shows, when given) gets its bytes as they are made, from the
    // start; a reader of another format waits, off the GUI thread, for
    // `formats` to end (for a bounded time). When they end with nothing (the
    // read failed), the requests are refused and the clipboard is given up
    // if it still holds them. A request that cannot be served is told to
    // pasteFailures. GUI thread.
    std::function<void(const QList<QString> &types, const QFuture<std::optional<PasteboardFormats>> &formats,
                       const std::shared_ptr<PasteboardFormatsInProgress> &shown)>
        writeFormatsLater;
    // Calls `onFailure` with why, on the GUI thread and in order, whenever
    // another application's request for formats written by
    // writeFormatsLater() could not be served, wholly or in part: the
    // formats could not be made, took too long to make, or the transfers
    // under way were too many. Until the subscription is destroyed. GUI
    // thread.
    std::function<Subscription(std::function<void(const QString &why)> onFailure)> pasteFailures;
    // Puts what Quorin wrote to the clipboard into the X selection (PRIMARY)
    // too: for a paste into a window that pastes the selection rather than
    // the clipboard (terminals that take Shift+Insert). Other writes never
    // take the user's selection. GUI thread.
    std::function<void()> copyToSelection;
    // GUI thread.
    std::function<PasteboardAccessBehavior()> accessBehavior;
    // Calls `onChange` soon after each change that the change count counts,
    // on the GUI thread and in order, until the returned subscription is
    // destroyed. A hint to look now: the count stays the truth, and unless
    // `notifiesEveryChange` a change may come without its call. GUI thread.
    std::function<Subscription(std::function<void()> onChange)> changes;
    // Whether every change of the count comes with its call of `changes`
    // (and the access behaviour never changes): a look between two calls
    // then finds nothing new, and whoever watches the clipboard can sleep
    // until the next call instead of looking at the count by the clock.
    bool notifiesEveryChange = false;
    // Calls `onOwnerGone` when the application that owned the clipboard has
    // gone without giving it up (it quit or was killed, and its contents with
    // it), with the change count at which it owned the clipboard; the count
    // has moved on by one. On the GUI thread, in order, until the returned
    // subscription is destroyed. GUI thread.
    std::function<Subscription(std::function<void(qint64 ownedAtCount)> onOwnerGone)> ownerGone;
    // While the returned subscription lasts, Quorin is the desktop's
    // clipboard manager: `onSaveRequest` is called when the application that
    // owns the clipboard asks, as it quits, to have its contents kept, with
    // the change count at which it owns the clipboard and the answer to give
    // once, on the GUI thread (true: kept, the application may go). The
    // application waits a few seconds at most. An empty subscription when
    // another program manages the clipboard. GUI thread.
    std::function<Subscription(std::function<void(qint64 ownedAtCount, SaveAnswer answer)> onSaveRequest)> saveRequests;
};

struct PasteboardClientKey {
    using Value = PasteboardClient;
    static constexpr const char *name = "pasteboardClient";
    // Reports each call; the change count is 0, a read completes at once with
    // nothing, drag formats (streamed ones too, without calling their
    // payload) are empty and the access behaviour is
    // platformDefault. Its change, owner and save notifications never come,
    // and asking for them reports nothing.
    static PasteboardClient testValue();
};

} // namespace quorin
