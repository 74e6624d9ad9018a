/*
 * Creates or checks a folder that only the current user can enter. Missing parents are made first,
 * top down through recursion, each with mode 0700, and then the folder itself. The folder is then
 * opened without following a final link and checked through that descriptor, so the ownership
 * check and the mode change apply to what was opened. Every failure throws PrivateFolderError with
 * the path and the reason.
 */
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin {

namespace {

[[noreturn]] void fail(const QString &path, const char *what)
{
    throw PrivateFolderError(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(what)).toStdString());
}

[[noreturn]] void failErrno(const QString &path, const char *what)
{
    // errno is saved before the message is built, since building the strings may change it.
    const int error = errno;
    throw PrivateFolderError(QStringLiteral("%1: %2: %3")
                                 .arg(path, QString::fromUtf8(what), QString::fromUtf8(std::strerror(error)))
                                 .toStdString());
}

void createParents(const QString &path)
{
    const QString parent = QFileInfo(path).path();
    // Recursion stops at the root, whose parent is itself, or at the first parent that exists; the
    // missing ones are then created from the top down.
    if (parent == path || QFileInfo::exists(parent))
        return;
    createParents(parent);
    // EEXIST is accepted, so a folder that appears between the existence check and mkdir is not an
    // error.
    if (::mkdir(QFile::encodeName(parent).constData(), 0700) != 0 && errno != EEXIST)
        failErrno(parent, "cannot create folder");
}

} // namespace

void ensurePrivateFolder(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        fail(path, "not an absolute path");
    const QString clean = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(clean);

    createParents(clean);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        failErrno(clean, "cannot create folder");

    // Open without following a final symbolic link, then check what was opened,
    // so that the checks and the mode change apply to the same folder.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        // lstat tells a final symbolic link, which O_NOFOLLOW refuses to open, apart from the
        // other reasons open can fail.
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            fail(clean, "is a symbolic link");
        if (errno == ENOTDIR)
            fail(clean, "is not a folder");
        failErrno(clean, "cannot open folder");
    }
    // Closes the descriptor on every exit, including each throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failErrno(clean, "cannot inspect folder");
    if (!S_ISDIR(st.st_mode))
        fail(clean, "is not a folder");
    if (st.st_uid != ::geteuid())
        fail(clean, "is owned by another user");
    // Only the permission bits are compared: 0755 is narrowed to 0700, and an exact 0700 is left
    // untouched.
    if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0)
        failErrno(clean, "cannot restrict folder permissions");
}

} // namespace quorin
