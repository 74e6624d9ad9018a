#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quorin {

class PrivateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates `path` as an empty file readable by its owner only (0600), or
// narrows an existing regular file to its owner when its mode is wider.
// Throws PrivateFileError with the reason.
void ensurePrivateFile(const QString &path);

enum class FileFlush {
    none,
    toDisk, // the file's bytes, then its folder's entry, flushed before returning
};

// Writes `data` to `path` (absolute) so that nobody ever sees a partial file:
// the bytes go to a new temporary file beside it, created exclusively with
// mode 0600, which then replaces `path` by a rename. A symbolic link at
// `path` is replaced, never followed. With FileFlush::toDisk the new file is
// on the disk, under its name, when the call returns (a power cut leaves the
// old file or the new one). Throws PrivateFileError with the reason (the
// temporary file is removed); the folder must exist.
void writePrivateFileAtomically(const QString &path, const QByteArray &data, FileFlush flush = FileFlush::none);

// The same, for a file that must not replace anything: false, with nothing
// changed, when something already exists at `path` (then try another name).
// The temporary file is renamed with a rename that refuses to replace; on a
// file system that offers no such rename, `path` is created exclusively and
// written in place (a reader may then see a partial file). Throws
// PrivateFileError for every other failure, leaving nothing behind.
bool writePrivateFileWithoutReplacing(const QString &path, const QByteArray &data);

enum class NoReplaceRename {
    renamed,
    nameTaken,   // something exists at the destination; nothing changed
    unsupported, // the file system offers no rename that refuses to replace
};

// Moves `from` to `to` (both in one folder) in one step, unless something
// exists at `to`: renameat2 with RENAME_NOREPLACE, else a hard link followed by
// an unlink. Folders cannot be linked, so a folder on a file system without
// renameat2 gives `unsupported`. Throws PrivateFileError for other failures.
NoReplaceRename renameWithoutReplacing(const QString &from, const QString &to);

} // namespace quorin
