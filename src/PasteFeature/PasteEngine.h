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
// paste ends on the GUI thread afterwards. One paste runs to its end before
// the next begins: a request made meanwhile waits for the pastes before it.
class PasteEngine : public QObject {
    Q_OBJECT

public:
    PasteEngine(ClipboardRepository repository, PasteboardClient pasteboard, PasteInjectionClient injection,
                PermissionsClient permissions, std::function<bool()> cleanTrackingParametersByDefault,
                std::function<QDateTime()> now, QObject *parent = nullptr);
    // Waits for a keystroke under way; the pastes still waiting end cancelled.
    ~PasteEngine() override;

    // The paste's outcome, finished on the GUI thread. Everything up to the
    // keystroke runs inside this call when no other paste is under way, so a
    // paste that sends nothing has finished on return.
    QFuture<PasteOutcome> perform(const PasteRequest &request);

Q_SIGNALS:
    // Emitted just before Ctrl+V is sent (start-up hides the panel there).
    void willPost();

private:
    struct Waiting {
        PasteRequest request;
        std::shared_ptr<QPromise<PasteOutcome>> promise;
    };

    void startNext();
    // Everything before the keystroke: the outcome, or nothing when Ctrl+V is
    // to be sent.
    std::optional<PasteOutcome> prepare(const PasteRequest &request);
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
};

// The outcome of a finished paste; `failed` for one that was cancelled (its
// engine went first).
PasteOutcome finishedOutcome(const QFuture<PasteOutcome> &paste);

} // namespace quorin
