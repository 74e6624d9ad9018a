#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Where a dragged item points: its file and its web link, read from text.
// Shared by every drag out of Quorin (the panel's cards, the incoming-copy
// card).
namespace quorin::DragLocations {

// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isLineBreak(QChar c);
bool hasLineBreak(QStringView text);

// The text of valid UTF-8 bytes; nothing for invalid bytes.
std::optional<QString> validUtf8(const QByteArray &bytes);

// The file a text names: trimmed and on one line, a URL with the file
// scheme, a path under "~/" (the home folder) or an absolute path. Whether
// the file exists is not examined.
std::optional<QUrl> fileURL(const std::optional<QString> &text);

// Whether a path read from copied text may be offered as a file: an existing
// regular file, reached through no hidden component, as written or resolved.
// Copied text is not a copy of the file: a path to a private key or a token
// must not hand the file's contents to a drop target.
bool offersPathFromText(const QString &path);

// The web link a text is: trimmed and on one line, a valid URL whose scheme
// (in any case) is http or https, with a host.
std::optional<QUrl> webURL(const std::optional<QString> &text);

} // namespace quorin::DragLocations
