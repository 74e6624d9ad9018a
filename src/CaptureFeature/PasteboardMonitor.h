#pragma once

#include "CaptureFeature/MonitorState.h"
#include "Clients/PasteboardClient.h"
#include "Core/Clock.h"
#include "Domain/RawCapture.h"

#include <QFuture>
#include <QObject>

#include <deque>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// Watches the clipboard: at each tick it compares the clipboard's change count
// with the last one it accepted and hands a new capture to `onCapture`.
//
// The loop is a chain of single-shot waits on the clock: `interval` after
// start() comes the first tick, and each next wait begins only when the
// previous tick, its read and the handling of its capture are over. Captures
// are handed over one at a time, in the order their reads end: `onCapture`
// returns a future, and a capture read meanwhile (by a pollNow() from the
// panel, say) waits until the one before it has been handled. The count is
// stored before the capture is read, so a second tick during a pending read
// sees the same change and does nothing: one change is captured at most once.
// The count is taken when capture starts and when it resumes: what the
// clipboard held then is never captured, and every change after it is, even
// one whose notification comes before the first tick. (Paused or blocked at
// that moment, the first tick that records takes the count instead.)
//
// While the loop runs, the clipboard's change notification makes one tick at
// once, by the same rules, so a copy need not wait for the next look. A
// notification while a read is pending starts nothing then: one tick follows
// as soon as that read's capture has been handed over, however many
// notifications came meanwhile. The loop stays, for a change whose
// notification never comes; a clipboard that notifies every change
// (PasteboardClient::notifiesEveryChange) leaves nothing for it to find, and
// the monitor then takes no timed looks at all: an idle monitor sleeps until
// the next notification or pollNow().
//
// GUI thread only. The read itself runs elsewhere (PasteboardClient); the
// monitor never waits for it on the GUI thread.
class PasteboardMonitor : public QObject {
    Q_OBJECT

public:
    // Handles one capture; the future finishes when it has been handled. The
    // capture is handed over whole: the monitor keeps no reference to it, so
    // the handler decides on which thread its bytes are released (a list of a
    // million files takes tens of milliseconds to free).
    using CaptureHandler = std::function<QFuture<void>(RawCapture capture)>;

    struct Parameters {
        std::shared_ptr<Clock> clock;
        // From start() to the first tick, and from the end of one tick to the
        // next.
        Clock::Duration interval{};
        PasteboardClient pasteboard;
        // state() starts paused (byUser) when true.
        bool initiallyPaused = false;
        CaptureHandler onCapture;
    };

    // Starts nothing.
    explicit PasteboardMonitor(Parameters parameters, QObject *parent = nullptr);
    ~PasteboardMonitor() override;

    MonitorState state() const { return m_state; }
    // True exactly while paused (a blocked monitor is not paused).
    bool isPaused() const { return m_state.isPaused(); }

    // Starts the polling loop (unless every change is notified) and the
    // reaction to change notifications; does nothing while they run.
    void start();
    // Ends the polling loop and the reaction to notifications: no further tick
    // starts from them (a read already under way still hands its capture
    // over). The stored count and the state stay; a later start() begins a
    // new loop.
    void stop();
    bool isRunning() const { return m_running; }

    // One tick at once, by the same rules as the loop's; the future finishes
    // when that tick, including the capture it hands over, is done.
    QFuture<void> pollNow();

    // true: paused (byUser). false: recording, and the count is taken again
    // now, whatever the state was: what the clipboard holds is never captured.
    void setPaused(bool paused);

Q_SIGNALS:
    // Emitted only when the state actually changes.
    void stateChanged(const quorin::MonitorState &state);

private:
    void armLoop();
    void takeCount();
    void notified();
    void tick(std::function<void()> done);
    void finishRead(const QFuture<std::optional<RawCapture>> &read, std::function<void()> done);
    void handOver(RawCapture capture, std::function<void()> done);
    void handOverNext();
    void setState(const MonitorState &state);

    // A capture read and not yet handled, with what ends its tick.
    struct HandOver {
        RawCapture capture;
        std::function<void()> done;
    };

    const std::shared_ptr<Clock> m_clock;
    const Clock::Duration m_interval;
    const PasteboardClient m_pasteboard;
    const CaptureHandler m_onCapture;
    MonitorState m_state;
    std::optional<qint64> m_lastChangeCount;
    std::deque<HandOver> m_handOvers;
    bool m_handingOver = false;
    TimerHandle m_wait;
    Subscription m_notifications;
    bool m_running = false;
    // Inside a tick's own calls to the clipboard, before any read: a
    // notification that comes then is taken in by that tick's count.
    bool m_inTick = false;
    int m_pendingReads = 0;
    // A notification came while a read was pending.
    bool m_tickAfterRead = false;
    quint64 m_loopGeneration = 0;
};

} // namespace quorin
