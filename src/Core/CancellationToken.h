#pragma once

#include <atomic>
#include <memory>

namespace quorin {

// Stands for a piece of work that its owner may call off: the owner keeps a
// copy and cancels it, the work asks whether it has been cancelled before it
// applies its result. Copies share one flag; cancelling is final. Any thread.
class CancellationToken {
public:
    void cancel() const noexcept { m_cancelled->store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return m_cancelled->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
};

} // namespace quorin
