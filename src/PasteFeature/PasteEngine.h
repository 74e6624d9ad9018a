#pragma once

#include "Clients/PasteInjectionClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PermissionsClient.h"
#include "PasteFeature/PasteOutcome.h"
#include "PasteFeature/PasteRequest.h"
#include "Persistence/ClipboardRepository.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace quorin {

// Carries out every paste of a history item: loads it, builds the clipboard
// payload (plain text only, a replacement text, links without tracking
// parameters, a transform), writes it, marks the item as used, and then
// either stops (copy only) or sends Ctrl+V into the active window.
//
// When nothing would be written (the item no longer exists, or a plain-text
// paste of an image without text) or the item cannot be loaded, the clipboard
// is left alone: nothing is written, touched or sent, and the outcome is
// `failed`.
//
// GUI thread. Sending Ctrl+V may wait for the window manager to give the
// focus back, so the keystroke runs on a worker of the engine's own and the
// paste ends on the GUI thread afterwards. An item of more than
// inlineLoadBytes (a list of a million files takes seconds to read) is loaded
// on another worker of the engine's own, which also turns its payload into
// the clipboard's formats and frees it, so that the GUI thread only hands the
// formats over. One paste runs to its end before the next begins: a request
// made meanwhile waits for the pastes before it.
class PasteEngine : public QObject {
    Q_OBJECT

public:
    // Items of up to this many bytes are loaded on the GUI thread, in about
    // a millisecond.
    static constexpr qint64 inlineLoadBytes = 64 * 1024;

    PasteEngine(ClipboardRepository repository, PasteboardClient pasteboard, PasteInjectionClient injection,
                PermissionsClient permissions, std::function<bool()> cleanTrackingParametersByDefault,
                std::function<QDateTime()> now, QObject *parent = nullptr);
    // Waits for a keystroke under way; the pastes still waiting end cancelled.
    ~PasteEngine() override;

    // The paste's outcome, finished on the GUI thread. Everything up to the
    // keystroke runs inside this call when no other paste is under way and
    // the item is no larger than inlineLoadBytes, so such a paste that sends
    // nothing has finished on return.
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

    void startNext();
    // Loads the payload and makes its formats on m_loading, then goes on here.
    void loadElsewhere(Waiting waiting, std::optional<ClipboardItem> item, bool cleanLinks);
    // Writes and ends the paste or sends Ctrl+V; nothing to write: the load
    // failed.
    void proceed(const Waiting &waiting, const std::optional<Writable> &writable);
    // The payload of `request` over its stored item; nothing when the item's
    // representations could not be read (logged). Any thread.
    static std::optional<PasteboardPayload> payloadFor(const ClipboardRepository &repository,
                                                       const PasteRequest &request,
                                                       const std::optional<ClipboardItem> &item, bool cleanLinks);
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
    const std::function<bool()> m_cleanTrackingParametersByDefault;
    const std::function<QDateTime()> m_now;
    std::deque<Waiting> m_waiting;
    bool m_busy = false;
    QThreadPool m_keystrokes;
    QThreadPool m_loading;
};

// The outcome of a finished paste; `failed` for one that was cancelled (its
// engine went first).
PasteOutcome finishedOutcome(const QFuture<PasteOutcome> &paste);

} // namespace quorin
