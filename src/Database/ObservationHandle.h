#pragma once

#include <functional>
#include <memory>

namespace quorin {

// Ends an observation when cancelled, or when its last copy is destroyed.
// Copies share one observation. Once cancel() has returned, the observer is
// not called again and no call of it is still running (unless cancel() was
// called from inside that call). A default-constructed handle observes
// nothing; cancelling it does nothing.
class ObservationHandle {
public:
    ObservationHandle() = default;
    // A handle whose cancellation runs `cancel` once.
    explicit ObservationHandle(std::function<void()> cancel);

    void cancel();
    bool isActive() const;

private:
    class Token;
    std::shared_ptr<Token> m_token;
};

} // namespace quorin
