/*
 * Opens a lock file and takes a non-blocking flock on it, wrapping the descriptor in a move-only
 * owner whose destructor closes it, which drops the lock. acquire() returns nothing when another
 * holder has the lock and throws for any other failure.
 */
#include "Core/InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace quorin {

namespace {

// Builds the message as "<what> <path>: <strerror(errno)>", so it has to run before anything else
// can change errno.
[[noreturn]] void fail(const char *what, const QString &path)
{
    throw InstanceLock::Error(QStringLiteral("%1 %2: %3")
                                  .arg(QString::fromUtf8(what), path, QString::fromUtf8(std::strerror(errno)))
                                  .toStdString());
}

} // namespace

std::optional<InstanceLock> InstanceLock::acquire(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot open", path);
    // The lock object owns fd from here on, so the descriptor is closed whether the function
    // returns nothing or throws.
    InstanceLock lock(fd);
    // A signal can interrupt flock with EINTR, and the loop retries then. EWOULDBLOCK means
    // another open file holds the lock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        if (errno != EINTR)
            fail("cannot lock", path);
    }
    return lock;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

} // namespace quorin
