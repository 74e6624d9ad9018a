#include "Core/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin {

namespace {

[[noreturn]] void fail(const QString &path, const char *what, int error)
{
    throw PrivateFileError(QStringLiteral("%1: %2: %3")
                               .arg(path, QString::fromUtf8(what), QString::fromUtf8(std::strerror(error)))
                               .toStdString());
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

void writePrivateFileAtomically(const QString &path, const QByteArray &data)
{
    const QByteArray target = QFile::encodeName(path);
    // mkstemp creates the file exclusively, mode 0600, in the target's folder
    // so that the rename stays on one file system.
    QByteArray temporary = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.quorin-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, "cannot create a temporary file", errno);

    // errno is read before the clean-up runs: arguments are evaluated first.
    const auto abandon = [&](const char *what, int error) {
        ::unlink(temporary.constData());
        fail(path, what, error);
    };
    if (!writeAll(fd, data)) {
        const int error = errno;
        ::close(fd);
        abandon("cannot write", error);
    }
    if (::close(fd) != 0)
        abandon("cannot write", errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        abandon("cannot replace", errno);
}

} // namespace quorin
