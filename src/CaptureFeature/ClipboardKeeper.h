#pragma once

#include "CaptureFeature/IngestedCapture.h"
#include "Clients/PasteboardClient.h"
#include "Core/Clock.h"
#include "Domain/ContentKind.h"
#include "Persistence/ClipboardRepository.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// Keeps a copy on the clipboard after the application that made it goes. On
// X11 the clipboard's contents live in the application that copied them and
// die with it; Quorin stands in for a clipboard that outlives it:
// - when the clipboard's owner goes away without giving it up (it quit or
//   was killed) and its copy was the last capture, stored, Quorin takes the
//   clipboard with that item's formats, as a paste's copy does (marked as
//   Quorin's own write, so it is not captured again);
// - when the owner asks, as it quits, to have its contents kept (as the
//   desktop's clipboard manager), the same is done before it is told yes.
// A copy that was not stored (concealed, transient, from an ignored
// application, or made while recording was paused) is never kept: such a
// clipboard goes with its owner. Nor is anything taken once the clipboard has
// changed again.
//
// The item is read on a worker of the keeper's own; what follows runs on the
// GUI thread.
class ClipboardKeeper : public QObject {
    Q_OBJECT

public:
    struct Parameters {
        PasteboardClient pasteboard;
        ClipboardRepository repository;
        // Whether the monitor records copies now: while it does not, no
        // capture is coming to decide a request to keep the contents.
        std::function<bool()> isRecording;
        std::shared_ptr<Clock> clock;
        // How long a request to keep the contents waits for its copy's
        // capture to be stored or dropped, when it comes before that is
        // known. The application waits a few seconds at most.
        Clock::Duration decisionWait{};
    };

    // Takes the clipboard manager's part at once.
    explicit ClipboardKeeper(Parameters parameters, QObject *parent = nullptr);
    // Ends the manager's part and waits for a read of an item under way.
    ~ClipboardKeeper() override;
    ClipboardKeeper(const ClipboardKeeper &) = delete;
    ClipboardKeeper &operator=(const ClipboardKeeper &) = delete;

    // Follows the storing of the capture read at `changeCount`: the returned
    // future finishes as `stored` does, with its result, and the keeper
    // learns from it whether that copy was stored and as which item. A
    // future that has finished continues at once.
    QFuture<std::optional<IngestedCapture>> follow(qint64 changeCount,
                                                   const QFuture<std::optional<IngestedCapture>> &stored);

    // Blocks until the reads of items under way are over (what follows them
    // then waits on the GUI thread's event queue). For tests.
    void waitUntilIdle() { m_loading.waitForDone(); }

private:
    struct Stored {
        ID<ClipboardItem> item;
        ContentKind kind;
    };
    // What became of the capture read at one change count.
    struct Decision {
        qint64 changeCount;
        std::optional<Stored> stored;
    };
    struct SaveRequest {
        qint64 ownedAtCount;
        PasteboardClient::SaveAnswer answer;
        TimerHandle timeout;
    };

    void decided(const Decision &decision);
    void ownerGone(qint64 ownedAtCount);
    void saveRequested(qint64 ownedAtCount, PasteboardClient::SaveAnswer answer);
    // The decision on the capture read at `changeCount`, when known.
    std::optional<Decision> decisionAt(qint64 changeCount) const;
    // Writes the stored item to the clipboard once it is read, if the
    // clipboard's change count is then still `expectedCount`; `done` hears
    // whether it was written.
    void keep(const Stored &stored, qint64 expectedCount, std::function<void(bool kept)> done);

    const PasteboardClient m_pasteboard;
    const ClipboardRepository m_repository;
    const std::function<bool()> m_isRecording;
    const std::shared_ptr<Clock> m_clock;
    const Clock::Duration m_decisionWait;
    std::optional<Decision> m_lastDecision;
    // An owner that went away before its capture was decided.
    std::optional<qint64> m_goneAtCount;
    std::optional<SaveRequest> m_saveRequest;
    // Reads the item to keep; declared after what its work uses.
    QThreadPool m_loading;
    Subscription m_ownerGone;
    Subscription m_saveRequests;
};

} // namespace quorin
