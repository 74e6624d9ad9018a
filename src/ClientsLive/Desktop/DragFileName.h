#pragma once

#include <QString>

#include <optional>

namespace quorin {

// The one rule for file names made from user text (drag files, previews,
// the incoming-copy card's files): white space and line breaks trimmed from
// both ends, then the text split at "/", ":", every line break and every
// control or format character, empty pieces dropped and the rest joined with
// "-". A missing text counts as empty; the result may be empty.
QString sanitizedFileName(const std::optional<QString> &text);

// True for a cleaned name that names no file of its own: empty, "." or "..".
bool isBlankFileName(const QString &name);

// The position of the full stop before a file name's extension, or -1: its
// last full stop, when that is neither its first nor its last character.
qsizetype fileNameExtensionDot(const QString &name);

// `name` brought within the file system's 255-byte name limit: cut at a
// character boundary with its extension kept whole. A stem cut to nothing
// becomes `fallbackStem`; an "extension" that leaves no room for a stem is
// not kept.
QString fittedFileName(const QString &name, const QString &fallbackStem);

// The file name for content of a type, never empty:
// - the base is the cleaned suggested name, or "Quorin-Drag" when that is
//   empty, "." or "..";
// - a base that already has an extension (text after its last full stop,
//   which is neither its first nor its last character) is kept as it is;
//   otherwise the type's preferred extension is appended when it has one
//   (from the MIME types of the type's clipboard targets and the system's
//   MIME database);
// - a name longer than 255 UTF-8 bytes is cut at a character boundary to fit,
//   keeping its extension.
QString dragFileName(const std::optional<QString> &suggestedName, const QString &typeIdentifier);

// The preferred file-name extension of a type identifier ("png" for
// "public.png"); empty for an unknown type or one without an extension.
QString preferredExtension(const QString &typeIdentifier);

} // namespace quorin
