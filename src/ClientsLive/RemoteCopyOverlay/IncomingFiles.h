#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// The files the incoming-copy card makes: saved copies on the Desktop or in
// Documents, and its exports for other applications. A file is never
// replaced, not even one that appears while it is being made. Blocking: the
// card saves from a worker thread.
namespace quorin::IncomingFiles {

// What a new file holds: bytes, or a copy of the file or folder at a path.
struct CopyOf {
    QString path;
    friend bool operator==(const CopyOf &, const CopyOf &) = default;
};
using Content = std::variant<QByteArray, CopyOf>;

// The name tried for the `number`th candidate of `fileName` (1 is the name
// itself): the stem (the name without its extension), a space and the
// number from 2 on, then the extension. The stem is cut at a character
// boundary so that the whole fits in a file name (255 UTF-8 bytes); an
// extension too long to leave room for a stem counts as part of the stem.
QString numberedName(const QString &fileName, int number);

// Whether something (a file, a folder, a link) is at a path.
using ExistenceTest = std::function<bool(const QString &path)>;
bool exists(const QString &path);

// Makes `content` a new entry of `folder` named by the first candidate of
// `fileName` at which `taken` answers no; when the name turns out to be
// taken by the time the entry is placed, the next candidate is tried. The
// entry is built under a temporary name in the folder and then renamed with
// a rename that refuses to replace (on a file system without one, it is
// created exclusively at its final name and filled there).
// - Bytes become a file of mode 0600.
// - A copied file keeps its mode without any execute bit (nor set-id bits).
//   A copied folder is copied whole: its folders keep their modes, its files
//   lose their execute bits, its symbolic links are copied as links and
//   other special files are left out. A symbolic link is copied as a link.
// The new entry's path; nothing when the folder does not exist or the entry
// cannot be made (what was started is removed).
std::optional<QString> save(const QString &folder, const QString &fileName, const Content &content,
                            const ExistenceTest &taken = exists);

// Whether opening the file with its default application could run a
// program: its type, by name or by content, is or inherits an executable,
// a shared library, a desktop launcher, a Windows program or installer, or a
// Java archive.
bool mayRunAProgram(const QString &path);

} // namespace quorin::IncomingFiles
