#pragma once

#include <QString>

namespace quorin {

// Where the sync service stands: off (no engine, the first state), starting
// (an engine is being built or started), active (the engine has started), or
// failed with the text the user reads. Two states are equal when they are
// the same case and, failed, carry the same text.
class SyncState {
public:
    enum class Case { off, starting, active, failed };

    static SyncState off() { return SyncState(Case::off, {}); }
    static SyncState starting() { return SyncState(Case::starting, {}); }
    static SyncState active() { return SyncState(Case::active, {}); }
    static SyncState failed(const QString &message) { return SyncState(Case::failed, message); }

    Case kind() const noexcept { return m_case; }
    bool is(Case c) const noexcept { return m_case == c; }
    // The failure's text; empty in the other cases.
    const QString &message() const noexcept { return m_message; }

    friend bool operator==(const SyncState &, const SyncState &) = default;

private:
    SyncState(Case c, QString message) : m_case(c), m_message(std::move(message)) {}

    Case m_case;
    QString m_message;
};

} // namespace quorin
