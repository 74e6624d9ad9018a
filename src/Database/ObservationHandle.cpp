/*
 * One shared Token holds the cancel action. Copies of a handle share that Token, so the action
 * runs on the first cancel() or when the last copy is destroyed.
 */
#include "Database/ObservationHandle.h"

#include <mutex>
#include <utility>

namespace quorin {

class ObservationHandle::Token {
public:
    explicit Token(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    ~Token() { cancel(); }

    void cancel()
    {
        std::function<void()> action;
        {
            const std::lock_guard lock(m_mutex);
            // The exchange under the lock runs the action at most once, even when two threads
            // cancel together. Running it outside the lock lets it call isActive without
            // deadlocking.
            action = std::exchange(m_cancel, {});
        }
        if (action)
            action();
    }

    bool isActive() const
    {
        const std::lock_guard lock(m_mutex);
        // Also false for a handle built from an empty function.
        return bool(m_cancel);
    }

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_cancel;
};

ObservationHandle::ObservationHandle(std::function<void()> cancel) : m_token(std::make_shared<Token>(std::move(cancel)))
{}

void ObservationHandle::cancel()
{
    if (m_token)
        m_token->cancel();
}

bool ObservationHandle::isActive() const
{
    return m_token && m_token->isActive();
}

} // namespace quorin
