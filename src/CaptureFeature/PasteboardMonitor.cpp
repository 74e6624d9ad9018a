#include "CaptureFeature/PasteboardMonitor.h"

#include "Core/ContinueOn.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"

#include <QPromise>

namespace quorin {

PasteboardMonitor::PasteboardMonitor(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_clock(parameters.clock)
    , m_interval(parameters.interval)
    , m_pasteboard(parameters.pasteboard)
    , m_onCapture(parameters.onCapture)
    , m_state(parameters.initiallyPaused ? MonitorState::paused(PauseReason::byUser) : MonitorState::recording())
{
    QUORIN_REQUIRE_FIELD(parameters, onCapture);
}

PasteboardMonitor::~PasteboardMonitor() = default;

void PasteboardMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_loopGeneration;
    // A restart keeps the count it had: a change made while stopped is taken.
    if (!m_lastChangeCount)
        takeCount();
    if (!m_pasteboard.notifiesEveryChange)
        armLoop();
    m_notifications = m_pasteboard.changes([this] { notified(); });
}

void PasteboardMonitor::stop()
{
    m_running = false;
    m_wait.cancel();
    m_notifications.cancel();
    m_tickAfterRead = false;
}

void PasteboardMonitor::armLoop()
{
    const quint64 generation = m_loopGeneration;
    // The handle belongs to the monitor, so the action never outlives it.
    m_wait = m_clock->schedule(m_interval, [this, generation] {
        tick([this, generation] {
            if (m_running && generation == m_loopGeneration)
                armLoop();
        });
    });
}

void PasteboardMonitor::notified()
{
    if (!m_running || m_inTick)
        return;
    if (m_pendingReads > 0) {
        m_tickAfterRead = true;
        return;
    }
    tick([] {});
}

QFuture<void> PasteboardMonitor::pollNow()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    tick([promise] { promise->finish(); });
    return future;
}

void PasteboardMonitor::setPaused(bool paused)
{
    if (paused) {
        setState(MonitorState::paused(PauseReason::byUser));
    } else {
        m_lastChangeCount.reset();
        setState(MonitorState::recording());
        takeCount();
    }
}

void PasteboardMonitor::takeCount()
{
    // Paused or blocked, the clipboard is not asked: the first tick that
    // records takes the count instead.
    if (m_state.isPaused() || m_pasteboard.accessBehavior() == PasteboardAccessBehavior::alwaysDeny)
        return;
    m_inTick = true;
    m_lastChangeCount = m_pasteboard.changeCount();
    m_inTick = false;
}

void PasteboardMonitor::tick(std::function<void()> done)
{
    if (m_state.isPaused())
        return done();
    if (m_pasteboard.accessBehavior() == PasteboardAccessBehavior::alwaysDeny) {
        setState(MonitorState::blocked());
        return done();
    }
    if (m_state.kind() == MonitorState::Kind::blocked)
        setState(MonitorState::recording());

    m_inTick = true;
    const qint64 count = m_pasteboard.changeCount();
    m_inTick = false;
    if (!m_lastChangeCount) {
        m_lastChangeCount = count;
        return done();
    }
    if (*m_lastChangeCount == count)
        return done();
    // Stored before the read: a tick during the read sees this change as taken.
    m_lastChangeCount = count;

    ++m_pendingReads;
    // Quorin's own writes are never captured: their marker is all it takes.
    continueOn(this, m_pasteboard.readCapture(PasteboardClient::OwnWrite::typesOnly),
               [this, done = std::move(done)](const QFuture<std::optional<RawCapture>> &read) mutable {
                   finishRead(read, std::move(done));
               });
}

void PasteboardMonitor::finishRead(const QFuture<std::optional<RawCapture>> &read, std::function<void()> done)
{
    // A read that failed or was cancelled counts as nothing read; the change
    // stays consumed.
    std::optional<RawCapture> capture;
    if (!read.isCanceled() && read.resultCount() > 0) {
        try {
            capture = QFuture<std::optional<RawCapture>>(read).takeResult(); // the read keeps no copy
        } catch (...) {
            qCWarning(lcCapture).noquote() << QStringLiteral("Clipboard read failed: %1").arg(currentExceptionText());
            capture.reset();
        }
    }
    --m_pendingReads;
    if (capture)
        handOver(std::move(*capture), std::move(done));
    else
        done();
    // Notifications that came during the read: one tick for all of them.
    if (m_tickAfterRead && m_pendingReads == 0) {
        m_tickAfterRead = false;
        notified();
    }
}

void PasteboardMonitor::handOver(RawCapture capture, std::function<void()> done)
{
    m_handOvers.push_back(HandOver{std::move(capture), std::move(done)});
    if (!m_handingOver)
        handOverNext();
}

void PasteboardMonitor::handOverNext()
{
    // A tick that ends while a capture is handled (a poll from its handler,
    // say) only queues its own: this loop hands it over next.
    m_handingOver = true;
    while (!m_handOvers.empty()) {
        const QFuture<void> handled = m_onCapture(std::move(m_handOvers.front().capture));
        if (!handled.isFinished()) {
            continueOn(this, handled, [this](const QFuture<void> &) {
                const std::function<void()> done = std::move(m_handOvers.front().done);
                m_handOvers.pop_front();
                done();
                handOverNext();
            });
            return;
        }
        const std::function<void()> done = std::move(m_handOvers.front().done);
        m_handOvers.pop_front();
        done();
    }
    m_handingOver = false;
}

void PasteboardMonitor::setState(const MonitorState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

} // namespace quorin
