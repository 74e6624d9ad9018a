#include "Core/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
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

// Writes `data` to the new file `fd` (and flushes it to the disk) and closes
// it; on failure removes the file at `created` and throws.
void fillAndClose(int fd, const QByteArray &data, const QString &path, const QByteArray &created,
                  FileFlush flush = FileFlush::none)
{
    if (!writeAll(fd, data) || (flush == FileFlush::toDisk && ::fsync(fd) != 0)) {
        // errno is read before the clean-up runs.
        const int error = errno;
        ::close(fd);
        ::unlink(created.constData());
        fail(path, "cannot write", error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(created.constData());
        fail(path, "cannot write", error);
    }
}

// The file system offers no such operation: another way has to be tried.
bool isUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// A new file beside `path`, created exclusively with mode 0600 (mkstemp) so
// that a rename stays on one file system, holding `data`. Its path; throws,
// leaving nothing behind, when it cannot be written.
QByteArray temporaryCopyBeside(const QString &path, const QByteArray &data, FileFlush flush = FileFlush::none)
{
    QByteArray temporary = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.quorin-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, "cannot create a temporary file", errno);
    fillAndClose(fd, data, path, temporary, flush);
    return temporary;
}

// Flushes the folder of `path` to the disk: the entry a rename made there.
void flushFolderOf(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(path, "cannot open the folder of", errno);
    const int flushed = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (flushed != 0)
        fail(path, "cannot flush the folder of", error);
}

// `path` created exclusively (never through a symbolic link) and written in
// place; false when something exists there.
bool writeExclusively(const QString &path, const QByteArray &data)
{
    const QByteArray target = QFile::encodeName(path);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        fail(path, "cannot create", errno);
    }
    fillAndClose(fd, data, path, target);
    return true;
}

} // namespace

void ensurePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST)
        fail(path, "cannot create", errno);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        fail(path, "cannot inspect", errno);
    if (S_ISREG(status.st_mode) && (status.st_mode & 0077) != 0 && ::chmod(native.constData(), 0600) != 0)
        fail(path, "cannot restrict the permissions of", errno);
}

void writePrivateFileAtomically(const QString &path, const QByteArray &data, FileFlush flush)
{
    const QByteArray temporary = temporaryCopyBeside(path, data, flush);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(path, "cannot replace", error);
    }
    if (flush == FileFlush::toDisk)
        flushFolderOf(path);
}

NoReplaceRename renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return NoReplaceRename::renamed;
    if (errno == EEXIST)
        return NoReplaceRename::nameTaken;
    if (!isUnsupported(errno))
        fail(to, "cannot rename", errno);
    // A link is made only where nothing is.
    if (::link(source.constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return NoReplaceRename::nameTaken;
        if (isUnsupported(errno))
            return NoReplaceRename::unsupported;
        fail(to, "cannot link", errno);
    }
    ::unlink(source.constData());
    return NoReplaceRename::renamed;
}

bool writePrivateFileWithoutReplacing(const QString &path, const QByteArray &data)
{
    const QByteArray temporary = temporaryCopyBeside(path, data);
    NoReplaceRename outcome = NoReplaceRename::unsupported;
    try {
        outcome = renameWithoutReplacing(QFile::decodeName(temporary), path);
    } catch (const PrivateFileError &) {
        ::unlink(temporary.constData());
        throw;
    }
    switch (outcome) {
    case NoReplaceRename::renamed:
        return true;
    case NoReplaceRename::nameTaken:
        ::unlink(temporary.constData());
        return false;
    case NoReplaceRename::unsupported:
        break;
    }
    ::unlink(temporary.constData());
    return writeExclusively(path, data);
}

} // namespace quorin
