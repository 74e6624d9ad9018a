#pragma once

#include "Clients/PasteInjectionClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PermissionsClient.h"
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

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace quorin {

// Carries out every paste of a history item: loads it, builds the clipboard
// payload (plain text only, a replacement text, links without tracking
// parameters, a transform), marks the item as used, writes it, and then
// either stops (copy only) or sends Ctrl+V into the active window.
//
// When nothing would be written (the item no longer exists, or a plain-text
// paste of an image without text) or the item cannot be loaded, the clipboard
// is left alone: nothing is written, touched or sent, and the outcome is
// `failed`.
//
// GUI thread. The item and its payload are read, and the item is marked, on a
// worker of the engine's own (an item of a million files takes seconds to
// read, a text of 50 MB milliseconds to read and as long to mark), which also
// turns the payload of an item of more than inlineLoadBytes into the
// clipboard's formats and frees it, so that the GUI thread only hands the
// formats over. Sending Ctrl+V may wait for the window manager to give the
// focus back, so the keystroke runs on another worker of the engine's own,
// and the paste ends on the GUI thread afterwards. One paste runs to its end
// before the next begins: a request made meanwhile waits for the pastes
// before it.
class PasteEngine : public QObject {
    Q_OBJECT

public:
    // The payload of an item of up to this many bytes is written as it is;
    // turning it into the clipboard's formats takes about a millisecond.
    static constexpr qint64 inlineLoadBytes = 64 * 1024;
    // After a paste whose payload held at least this many representations (a
    // long file list: as many small blocks of memory), the freed heap pages
    // are given back to the system, once pastes have paused for
    // `trimDelay`: it walks every heap of the program, holding each while it
    // does, and so waits until the panel has slid away.
    static constexpr qsizetype trimAfterRepresentations = 10000;
    static constexpr std::chrono::milliseconds trimDelay{1000};

    // What the engine works with, by name. Every operation must be set.
    struct Parameters {
        ClipboardRepository repository;
        PasteboardClient pasteboard;
        PasteInjectionClient injection;
        PermissionsClient permissions;
        // The preferences, read at each paste.
        std::function<PastePreferences()> preferences;
        std::function<QDateTime()> now;
    };

    explicit PasteEngine(Parameters parameters, QObject *parent = nullptr);
    // Waits for a keystroke under way; the pastes still waiting end cancelled.
    ~PasteEngine() override;

    // The paste's outcome, finished on the GUI thread, never on return.
    QFuture<PasteOutcome> perform(const PasteRequest &request);

Q_SIGNALS:
    // Emitted just before Ctrl+V is sent (start-up hides the panel there).
    void willPost();

private:
    struct Waiting {
        PasteRequest request;
        std::shared_ptr<QPromise<PasteOutcome>> promise;
    };

    // What a paste writes: its payload, or the formats made of a large one
    // elsewhere.
    using Writable = std::variant<PasteboardPayload, PasteboardFormats>;

    // What the worker made of a request: the item's payload or its formats,
    // and whether the freed memory is to be given back; nothing to write when
    // the load failed.
    struct Loaded {
        std::optional<Writable> writable;
        bool freedManyBlocks = false;
    };

    void startNext();
    // On m_loading: reads the item and its payload, marks the item as used
    // at `now` when there is something to write, and makes the formats of a
    // large one.
    static Loaded load(const ClipboardRepository &repository, const PasteboardClient &pasteboard,
                       const PasteRequest &request, bool cleanLinksByDefault, const QDateTime &now);
    // Writes and ends the paste or sends Ctrl+V; nothing to write: the load
    // failed.
    void proceed(const Waiting &waiting, const std::optional<Writable> &writable);
    // The payload of `request` over its stored item; nothing when the item's
    // representations could not be read (logged). Any thread.
    static std::optional<PasteboardPayload> payloadFor(const ClipboardRepository &repository,
                                                       const PasteRequest &request,
                                                       const std::optional<ClipboardItem> &item, bool cleanLinks);
    // Gives freed heap pages back once pastes have paused for trimDelay.
    void trimLater();
    // Everything from the write to the keystroke: the outcome, or nothing
    // when Ctrl+V is to be sent.
    std::optional<PasteOutcome> write(const PasteRequest &request, const std::optional<Writable> &writable);
    void post(const std::shared_ptr<QPromise<PasteOutcome>> &promise);
    PasteOutcome outcomeOfPost(const QFuture<void> &posted);
    void finish(const std::shared_ptr<QPromise<PasteOutcome>> &promise, const PasteOutcome &outcome);

    const ClipboardRepository m_repository;
    const PasteboardClient m_pasteboard;
    const PasteInjectionClient m_injection;
    const PermissionsClient m_permissions;
    const std::function<PastePreferences()> m_preferences;
    const std::function<QDateTime()> m_now;
    std::deque<Waiting> m_waiting;
    bool m_busy = false;
    QTimer m_trim;
    QThreadPool m_keystrokes;
    // Loads, and gives freed memory back; declared last, so that it is gone
    // (waited for) before what its work uses.
    QThreadPool m_loading;
};

// The outcome of a finished paste; `failed` for one that was cancelled (its
// engine went first) or threw.
PasteOutcome finishedOutcome(const QFuture<PasteOutcome> &paste);

} // namespace quorin
