#pragma once

#include <QHashFunctions>

namespace quorin {

// Why the clipboard monitor is paused.
enum class PauseReason {
    byUser, // from the tray menu, or the stored preference at start
};

// What the clipboard monitor does at each tick: compare and capture while
// recording; nothing at all while paused; while the desktop refuses Quorin
// access to the clipboard, keep asking and record again once it allows it.
class MonitorState {
public:
    enum class Kind { recording, paused, blocked };

    static MonitorState recording() { return MonitorState(Kind::recording, PauseReason::byUser); }
    static MonitorState paused(PauseReason reason) { return MonitorState(Kind::paused, reason); }
    static MonitorState blocked() { return MonitorState(Kind::blocked, PauseReason::byUser); }

    Kind kind() const noexcept { return m_kind; }
    bool isPaused() const noexcept { return m_kind == Kind::paused; }
    // Only meaningful while paused.
    PauseReason pauseReason() const noexcept { return m_reason; }

    friend bool operator==(const MonitorState &a, const MonitorState &b) noexcept
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::paused || a.m_reason == b.m_reason);
    }
    friend size_t qHash(const MonitorState &state, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(state.m_kind), state.isPaused() ? int(state.m_reason) : -1);
    }

private:
    MonitorState(Kind kind, PauseReason reason) : m_kind(kind), m_reason(reason) {}

    Kind m_kind;
    PauseReason m_reason;
};

} // namespace quorin
