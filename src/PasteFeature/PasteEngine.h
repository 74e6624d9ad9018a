#pragma once

#include "Clients/FocusClient.h"
#include "Clients/PasteInjectionClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PermissionsClient.h"
#include "Core/FreedMemory.h"
#include "PasteFeature/PasteOutcome.h"
#include "PasteFeature/PasteRequest.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/PastePreferences.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorin {

// Carries out every paste of a history item: loads it, builds the clipboard
// payload (plain text only, a replacement text, links without tracking
// parameters, a transform), writes it, marks the item as used, and then
// either stops (copy only) or sends the paste keystroke into the window the
// user came from.
//
// That window's paste keystroke is read once, after the write, and decides
// both the key sent and the selection: a window that pastes with
// Shift+Insert (xterm) reads the PRIMARY selection, which then gets the
// payload too, also when the paste stops at the copy (the copy-only notice
// tells to press Shift+Insert there). The keystroke goes only into that
// window: when another has the focus at that moment, the paste ends copy
// only.
//
// When nothing would be written (the item no longer exists, or a plain-text
// paste of an image without text) or the item cannot be loaded, the clipboard
// is left alone: nothing is written, touched or sent, and the outcome is
// `failed`.
//
// GUI thread. The item and its payload are read on a worker of the engine's
// own, which also makes the clipboard's formats of an item of more than
// inlineLoadBytes, so that the GUI thread only hands the formats over. Such
// an item, pasted as it is stored, goes from its rows straight into its
// formats in one read, with no list of its representations made (an item of
// a million files, each a row, is held once, as its text/uri-list); a
// transformed or cleaned one is read whole, then turned into formats and
// freed. Once they are written, the item is
// marked as used on the same worker (marking a text of 50 MB writes its row
// again), at the time of the write; a paste that fails marks nothing, and a
// mark that fails is logged and leaves the outcome be. Sending the keystroke
// may wait for the window manager to give the focus back, so it runs on
// another worker of the engine's own, and the paste ends on the GUI thread
// once the keystroke and the mark are done. One paste runs to its end
// before the next begins: a request made meanwhile waits for the pastes
// before it. While the panel shows, the large card it has focused is read
// ahead (prepare()), so that Return writes it at once. A Return that comes
// while that read is still under way does not wait for it: the clipboard is
// taken at once with the formats the item's types are written as, the
// keystroke is sent, and a reader's request waits for the read (see
// PasteboardClient::writeFormatsLater).
class PasteEngine : public QObject {
    Q_OBJECT

public:
    // The payload of an item of up to this many bytes is written as it is;
    // turning it into the clipboard's formats takes about a millisecond.
    static constexpr qint64 inlineLoadBytes = 64 * 1024;
    // An item pasted as it is stored of at least this many bytes is read in
    // this many parts at once (a list of a million files, a row each: its
    // rows take a reader a third of a second).
    static constexpr qint64 partBytes = 4 * 1024 * 1024;
    static constexpr int readParts = 4;
    // After a paste whose payload held at least this many representations (a
    // long file list: as many small blocks of memory), the freed heap pages
    // are given back to the system, once no paste has run for `trimDelay`:
    // it walks every heap of the program, holding each while it does, and so
    // waits until the panel has slid away.
    static constexpr qsizetype trimAfterRepresentations = manyFreedBlocks;
    static constexpr std::chrono::milliseconds trimDelay{1000};

    // What the engine works with, by name. Every operation must be set.
    struct Parameters {
        ClipboardRepository repository;
        PasteboardClient pasteboard;
        PasteInjectionClient injection;
        PermissionsClient permissions;
        // rememberedWindowPasteKeystroke: the window the paste is for.
        FocusClient focus;
        // The preferences, read at each paste.
        std::function<PastePreferences()> preferences;
        std::function<QDateTime()> now;
    };

    explicit PasteEngine(Parameters parameters, QObject *parent = nullptr);
    // Waits for a keystroke under way and a read ahead under way; the pastes
    // still waiting end cancelled.
    ~PasteEngine() override;

    // The paste's outcome, finished on the GUI thread: usually after this
    // returns, but inside this call when the engine's workers have done their
    // part before it continues.
    QFuture<PasteOutcome> perform(const PasteRequest &request);

    // Reads ahead what a paste of `request` would write, before it is asked
    // for (the card focused in the open panel), on a worker of its own: a
    // paste of the same request then takes it instead of reading the item
    // again, when the item is as it was (otherwise it reads it anew). Only an
    // item of more than inlineLoadBytes is read ahead; a smaller one is read
    // in a moment. Another request, or nothing, lets go of the one before and
    // of what it read.
    void prepare(const std::optional<PasteRequest> &request);
    // Whether what prepare() reads is read: a paste of its request then
    // writes it at once. For tests and benchmarks.
    bool isReadAheadDone() const { return m_preparation && m_preparation->reading.isFinished(); }

Q_SIGNALS:
    // Emitted just before the paste keystroke is sent (start-up hides the
    // panel there).
    void willPost();

private:
    struct Waiting {
        PasteRequest request;
        std::shared_ptr<QPromise<PasteOutcome>> promise;
    };

    // The formats of a large item still being read ahead, the types they
    // are made of, and where they show as they are made.
    struct Later {
        QList<QString> types;
        QFuture<std::optional<PasteboardFormats>> formats;
        std::shared_ptr<PasteboardFormatsInProgress> shown;
    };
    // What a paste writes: its payload, or the formats made of a large one
    // elsewhere, or those still being made.
    using Writable = std::variant<PasteboardPayload, PasteboardFormats, Later>;

    // What the worker made of a request: the item's payload or its formats,
    // and whether the freed memory is to be given back; nothing to write when
    // the load failed.
    struct Loaded {
        std::optional<Writable> writable;
        bool freedManyBlocks = false;
    };

    // What prepare() read: the item as it was then, the preference it was
    // read with, and what a paste of it writes.
    struct Prepared {
        ClipboardItem item;
        bool cleanLinksByDefault = false;
        Loaded loaded;
    };
    // What prepare() knows of a large item pasted as it is stored before its
    // rows are read: the item, the preference, the pasted types, and where
    // the formats read ahead show as they are made.
    struct Outline {
        ClipboardItem item;
        bool cleanLinksByDefault = false;
        QList<QString> types;
        std::shared_ptr<PasteboardFormatsInProgress> shown;
    };
    struct Preparation {
        PasteRequest request;
        QFuture<std::optional<Prepared>> reading;
        // Ends before `reading` does; nothing when the item is not written
        // as it is stored.
        QFuture<std::optional<Outline>> outline;
        // Set when let go of: a read that has not begun then never does.
        std::shared_ptr<std::atomic_bool> dropped;
    };

    void startNext();
    // On m_preparing: what prepare() reads; nothing for a small or missing
    // item, or one let go of before its read began.
    static std::optional<Prepared> readAhead(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                                             const PasteRequest &request, bool cleanLinksByDefault,
                                             const std::shared_ptr<std::atomic_bool> &dropped,
                                             const std::shared_ptr<QPromise<std::optional<Outline>>> &outline);
    // On m_loading: what is read ahead, still being made (when the item
    // is as its outline tells) or once it is done (when the item is still as
    // it was then); otherwise load().
    static Loaded takeOrLoad(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                             const PasteRequest &request, bool cleanLinksByDefault,
                             const std::optional<QFuture<std::optional<Prepared>>> &ahead,
                             const std::optional<QFuture<std::optional<Outline>>> &outline);
    // Whether a paste of `item` by `request` cleans its links.
    static bool cleansLinks(const ClipboardItem &item, const PasteRequest &request, bool cleanLinksByDefault);
    // Whether such a paste goes from the item's rows straight into formats.
    static bool pastesAsStored(const ClipboardItem &item, const PasteRequest &request, bool cleanLinks);
    // On m_loading: reads the item and its payload, and makes the formats of
    // a large one, showing them in `shown` as they are made when given.
    static Loaded load(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                       const PasteRequest &request, bool cleanLinksByDefault,
                       const std::shared_ptr<PasteboardFormatsInProgress> &shown = nullptr);
    // On m_loading: marks the written item as used at `now`; a failure is
    // logged.
    static void markUsed(const ClipboardRepository &repository, const ID<ClipboardItem> &item, const QDateTime &now);
    // Writes, marks the item and ends the paste or sends the keystroke;
    // nothing to write: the load failed.
    void proceed(const Waiting &waiting, const std::optional<Writable> &writable);
    // On m_loading: the formats of `item`, pasted as it is stored, made as
    // its rows are read; an empty payload when nothing of it is pasted;
    // nothing when its representations could not be read (logged).
    static std::optional<Writable> storedFormats(const ClipboardRepository &repository,
                                                 const PasteboardClient &pasteboard, const PasteRequest &request,
                                                 const ClipboardItem &item,
                                                 const std::shared_ptr<PasteboardFormatsInProgress> &shown);
    // The payload of `request` over its stored item; nothing when the item's
    // representations could not be read (logged). Any thread.
    static std::optional<PasteboardPayload> payloadFor(const ClipboardRepository &repository,
                                                       const PasteRequest &request,
                                                       const std::optional<ClipboardItem> &item, bool cleanLinks);
    // Writes the clipboard; false, with nothing written, when there is
    // nothing to write.
    bool write(const PasteRequest &request, const std::optional<Writable> &writable);
    // The outcome of a written paste that stops there; nothing when the
    // keystroke is to be sent.
    std::optional<PasteOutcome> copyOnlyOutcome(const PasteRequest &request) const;
    // `formatsFollow`: the formats are still being made (written later).
    void post(const std::shared_ptr<QPromise<PasteOutcome>> &promise, const QFuture<void> &marked,
              PasteKeystroke keystroke, bool formatsFollow);
    PasteOutcome outcomeOfPost(const QFuture<void> &posted, bool formatsFollow);
    // Ends the paste with `outcome` once the item is `marked`.
    void finishAfter(const QFuture<void> &marked, const std::shared_ptr<QPromise<PasteOutcome>> &promise,
                     const PasteOutcome &outcome);
    // Ends the paste, and (re)starts the trim if one is owed.
    void finish(const std::shared_ptr<QPromise<PasteOutcome>> &promise, const PasteOutcome &outcome);

    const ClipboardRepository m_repository;
    const PasteboardClient m_pasteboard;
    const PasteInjectionClient m_injection;
    const PermissionsClient m_permissions;
    const FocusClient m_focus;
    const std::function<PastePreferences()> m_preferences;
    const std::function<QDateTime()> m_now;
    std::deque<Waiting> m_waiting;
    bool m_busy = false;
    // A paste freed many blocks: the trim is due once pastes pause.
    bool m_trimOwed = false;
    QTimer m_trim;
    std::optional<Preparation> m_preparation;
    QThreadPool m_keystrokes;
    // Reads ahead; gone after m_loading, whose work may wait for its reads.
    QThreadPool m_preparing;
    // Loads, marks items used and gives freed memory back; declared last, so
    // that it is gone (waited for) before what its work uses.
    QThreadPool m_loading;
};

// The outcome of a finished paste; `failed` for one that was cancelled (its
// engine went first) or threw.
PasteOutcome finishedOutcome(const QFuture<PasteOutcome> &paste);

} // namespace quorin
