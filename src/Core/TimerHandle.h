#pragma once

#include <functional>
#include <utility>

namespace quorin {

// Owns one scheduled action of a Clock. Destroying or cancelling the handle
// guarantees the action will not start afterwards. Move-only; an empty
// (default-constructed) handle owns nothing.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    ~TimerHandle() { cancel(); }

    TimerHandle(TimerHandle &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    TimerHandle &operator=(TimerHandle &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    bool isActive() const noexcept { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace quorin
