#pragma once

#include "Domain/ClassifiedContent.h"
#include "Domain/RawRepresentation.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// Largest representation kept, in bytes; larger ones are dropped.
inline constexpr qsizetype maxRepresentationByteCount = 50 * 1024 * 1024;
// Largest stored searchable text, in UTF-8 bytes.
inline constexpr qsizetype maxTextContentUTF8ByteCount = 400000;
// Longest preview, in user-perceived characters.
inline constexpr qsizetype maxPreviewCharacterCount = 300;

// What a copy's representations hold, or nothing when there is nothing worth
// storing. Any bytes may arrive: invalid UTF-8, empty or huge representations
// only change which rule applies. The work is linear in the input size.
std::optional<ClassifiedContent> classify(const QList<RawRepresentation> &representations);

// The text with every run of white space (line breaks included) turned into
// one space, leading and trailing white space removed, cut to its first
// `maxPreviewCharacterCount` characters.
QString collapsedPreview(QStringView text);

// The longest prefix of whole characters whose UTF-8 encoding has at most
// `maxBytes` bytes; the text itself when it fits.
QString truncatedToUTF8ByteBoundary(const QString &text, qsizetype maxBytes);

// SHA-256 over the representations sorted by type identifier, then by bytes;
// each contributes its type identifier's UTF-8 bytes followed by its bytes,
// with no separators. 64 lower-case hexadecimal characters. The order in which
// the representations arrive does not matter.
QString contentHash(const QList<RawRepresentation> &representations);

} // namespace quorin
