#include "ClientsLive/RemoteCopyOverlay/IncomingFiles.h"

#include "ClientsLive/Desktop/DragFileName.h"
#include "Core/PrivateFile.h"
#include "Domain/Classification.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::IncomingFiles {

namespace {

constexpr qsizetype kMaxNameBytes = 255;

enum class Placement { placed, taken, failed };

// A raw path inside a folder, as the system calls take it.
QByteArray child(const QByteArray &folder, const char *name)
{
    return folder + '/' + name;
}

bool copyBytes(int from, int to)
{
    std::array<char, 256 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}

// Fills the new file `to` (closed here) with the regular file at `source`,
// with `source`'s mode minus every execute and set-id bit.
bool fillFile(const QByteArray &source, int to, mode_t mode)
{
    const int from = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool done = from >= 0 && copyBytes(from, to) && ::fchmod(to, mode & 0666) == 0;
    if (from >= 0)
        ::close(from);
    if (::close(to) != 0)
        done = false;
    return done;
}

// Removes a tree this code made, without following symbolic links; folders
// made read-only by the copy are opened up first.
void removeTree(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), 0700);
    if (DIR *dir = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                removeTree(child(path, entry->d_name));
        }
        ::closedir(dir);
    }
    ::rmdir(path.constData());
}

bool copyLink(const QByteArray &source, const QByteArray &target)
{
    QByteArray link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(source.constData(), link.data(), size_t(link.size()));
    if (length < 0 || length >= link.size())
        return false;
    link.truncate(length);
    return ::symlink(link.constData(), target.constData()) == 0;
}

// Copies what the folder `source` holds into the existing folder `target`.
bool copyTree(const QByteArray &source, const QByteArray &target)
{
    DIR *dir = ::opendir(source.constData());
    if (!dir)
        return false;
    bool copied = true;
    while (const dirent *entry = copied ? ::readdir(dir) : nullptr) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QByteArray from = child(source, entry->d_name);
        const QByteArray to = child(target, entry->d_name);
        struct stat info {};
        if (::lstat(from.constData(), &info) != 0) {
            copied = false;
        } else if (S_ISDIR(info.st_mode)) {
            // Folders keep their modes, set once they are filled.
            copied = ::mkdir(to.constData(), 0700) == 0 && copyTree(from, to)
                     && ::chmod(to.constData(), info.st_mode & 0777) == 0;
        } else if (S_ISREG(info.st_mode)) {
            const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            copied = fd >= 0 && fillFile(from, fd, info.st_mode);
        } else if (S_ISLNK(info.st_mode)) {
            copied = copyLink(from, to);
        }
        // Sockets, pipes and devices are left out.
    }
    ::closedir(dir);
    return copied;
}

// Puts the staged entry at `path`, or (where the file system cannot rename
// without replacing) builds it there with `buildInPlace`.
Placement placeStaged(const QByteArray &staged, const QByteArray &path, const std::function<Placement()> &buildInPlace)
{
    NoReplaceRename outcome = NoReplaceRename::unsupported;
    try {
        outcome = renameWithoutReplacing(QFile::decodeName(staged), QFile::decodeName(path));
    } catch (const PrivateFileError &) {
        removeTree(staged);
        return Placement::failed;
    }
    switch (outcome) {
    case NoReplaceRename::renamed:
        return Placement::placed;
    case NoReplaceRename::nameTaken:
        removeTree(staged);
        return Placement::taken;
    case NoReplaceRename::unsupported:
        break;
    }
    removeTree(staged);
    return buildInPlace();
}

Placement placeCopy(const QByteArray &source, const QByteArray &folder, const QByteArray &path)
{
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return Placement::failed;
    if (S_ISLNK(info.st_mode)) {
        // A link is made only where nothing is.
        if (copyLink(source, path))
            return Placement::placed;
        return errno == EEXIST ? Placement::taken : Placement::failed;
    }
    QByteArray staged = folder + "/.quorin-XXXXXX";
    if (S_ISREG(info.st_mode)) {
        const int fd = ::mkostemp(staged.data(), O_CLOEXEC);
        if (fd < 0 || !fillFile(source, fd, info.st_mode)) {
            if (fd >= 0)
                ::unlink(staged.constData());
            return Placement::failed;
        }
        return placeStaged(staged, path, [&] {
            const int target = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (target < 0)
                return errno == EEXIST ? Placement::taken : Placement::failed;
            if (fillFile(source, target, info.st_mode))
                return Placement::placed;
            ::unlink(path.constData());
            return Placement::failed;
        });
    }
    if (S_ISDIR(info.st_mode)) {
        const auto fillFolder = [&](const QByteArray &target) {
            return copyTree(source, target) && ::chmod(target.constData(), info.st_mode & 0777) == 0;
        };
        if (!::mkdtemp(staged.data()))
            return Placement::failed;
        if (!fillFolder(staged)) {
            removeTree(staged);
            return Placement::failed;
        }
        return placeStaged(staged, path, [&] {
            if (::mkdir(path.constData(), 0700) != 0)
                return errno == EEXIST ? Placement::taken : Placement::failed;
            if (fillFolder(path))
                return Placement::placed;
            removeTree(path);
            return Placement::failed;
        });
    }
    return Placement::failed;
}

Placement place(const QString &folder, const QString &path, const Content &content)
{
    if (const auto *bytes = std::get_if<QByteArray>(&content)) {
        try {
            return writePrivateFileWithoutReplacing(path, *bytes) ? Placement::placed : Placement::taken;
        } catch (const PrivateFileError &) {
            return Placement::failed;
        }
    }
    return placeCopy(QFile::encodeName(std::get<CopyOf>(content).path), QFile::encodeName(folder),
                     QFile::encodeName(path));
}

} // namespace

QString numberedName(const QString &fileName, int number)
{
    const QString counter = number > 1 ? QStringLiteral(" %1").arg(number) : QString();
    const qsizetype dot = fileNameExtensionDot(fileName);
    const QString extension = dot >= 0 ? fileName.mid(dot) : QString();
    // The stem is cut; the number and the extension are kept whole.
    const auto fitted = [](const QString &stem, const QString &suffix) {
        return truncatedToUTF8ByteBoundary(stem, kMaxNameBytes - suffix.toUtf8().size()) + suffix;
    };
    if (dot >= 0 && (counter + extension).toUtf8().size() < kMaxNameBytes)
        return fitted(fileName.left(dot), counter + extension);
    return fitted(fileName, counter);
}

bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<QString> save(const QString &folder, const QString &fileName, const Content &content,
                            const ExistenceTest &taken)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    const QDir dir(folder);
    for (int number = 1;; ++number) {
        const QString path = dir.filePath(numberedName(fileName, number));
        if (taken(path))
            continue;
        switch (place(dir.absolutePath(), path, content)) {
        case Placement::placed:
            return path;
        case Placement::taken:
            continue;
        case Placement::failed:
            return std::nullopt;
        }
    }
}

bool mayRunAProgram(const QString &path)
{
    // Scripts (shell, Python, Perl, ...) and AppImages inherit the first.
    static const std::array<QString, 6> programTypes{
        QStringLiteral("application/x-executable"), QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-desktop"),    QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msi"),        QStringLiteral("application/x-java-archive"),
    };
    const auto runs = [](const QMimeType &type) {
        return std::any_of(programTypes.begin(), programTypes.end(),
                           [&type](const QString &program) { return type.inherits(program); });
    };
    const QMimeDatabase database;
    // Every type the name may mean, not only the first: another package can
    // claim an extension under a name of its own (a file manager's database
    // calls *.msi "application/x-ms-win-installer"), and the one answer would
    // then hide the type that runs.
    const QList<QMimeType> byName = database.mimeTypesForFileName(QFileInfo(path).fileName());
    if (std::any_of(byName.begin(), byName.end(), runs))
        return true;
    // The default lookup answers from the name alone: a script called
    // "photo.png" reads as an image. The bytes are asked too.
    return runs(database.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

} // namespace quorin::IncomingFiles
