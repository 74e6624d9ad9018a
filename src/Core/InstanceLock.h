#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace quorin {

// An exclusive lock on a file (flock), held from acquire() until the object is
// destroyed. The kernel releases it when the process ends, however it ends, so
// a lock never outlives its holder. Programs started by the holder do not
// inherit it.
class InstanceLock {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Creates `path` (mode 0600) when missing and locks it without waiting:
    // nothing when another open file holds the lock. Throws Error with the
    // reason when the file cannot be opened or locked.
    static std::optional<InstanceLock> acquire(const QString &path);

    ~InstanceLock();
    InstanceLock(InstanceLock &&other) noexcept;
    InstanceLock &operator=(InstanceLock &&other) noexcept;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace quorin
