/*
 * Resolves the folders of the web disk caches, and reads and writes their files without letting
 * errors escape. The folder helpers fall back to the private temporary base when the app path is
 * relative, and to an empty string when that also fails. Inside, readFresh and write treat an
 * empty folder or path as having no cache, so an unresolvable folder ends in a miss or a no-op
 * write.
 */
#include "ClientsLive/Web/CacheFiles.h"

#include "Core/AppPaths.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorin::CacheFiles {

namespace {

// An absolute folder passes through unchanged. A PrivateFolderError from the fallback becomes an
// empty string, so callers see no cache.
QString orPrivateTemporaryBase(const QString &folder)
{
    // Without a home to place them in, the paths are relative.
    if (QDir::isAbsolutePath(folder))
        return folder;
    try {
        return AppPaths::privateTemporaryBase();
    } catch (const PrivateFolderError &) {
        return QString();
    }
}

} // namespace

QString dataFolder()
{
    return orPrivateTemporaryBase(AppPaths::dataFolder());
}

QString cacheFolder()
{
    return orPrivateTemporaryBase(AppPaths::cacheFolder());
}

QString inside(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

std::optional<QByteArray> readFresh(const QString &path, const QDateTime &now, std::chrono::seconds ttl)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    // Example: a file modified at 10:00, read at 10:30 with a ttl of 3600 s, is 1 800 000 ms old
    // and fresh. A modification time after now gives a negative age and is refused.
    const qint64 ageMs = modified.msecsTo(now);
    if (ageMs < 0 || ageMs >= std::chrono::milliseconds(ttl).count())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An empty file is a miss, just like a read error.
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void write(const QString &folder, const QString &path, const QByteArray &bytes)
{
    if (folder.isEmpty() || path.isEmpty())
        return;
    try {
        // The folder is made first, because the atomic write needs it to exist.
        ensurePrivateFolder(folder);
        writePrivateFileAtomically(path, bytes);
    } catch (const PrivateFolderError &) {
        // No folder: the answer is still kept in memory.
    } catch (const PrivateFileError &) {
        // Not written: the next answer tries again.
    }
}

} // namespace quorin::CacheFiles
