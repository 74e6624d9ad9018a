#pragma once

#include "Domain/ContentKind.h"
#include "Domain/RawRepresentation.h"
#include "Domain/ValueHash.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// What a copy is, as the history stores it: the kind; a title (file name for
// files, host for links); the preview and the searchable text (absent without
// a text); the whole text's character count; the byte size and content hash of
// the kept representations; and those representations, in the order given.
struct ClassifiedContent {
    ContentKind kind;
    std::optional<QString> title;
    std::optional<QString> preview;
    std::optional<QString> textContent;
    qint64 characterCount;
    qint64 byteSize;
    QString contentHash;
    QList<RawRepresentation> representations;

    friend bool operator==(const ClassifiedContent &, const ClassifiedContent &) = default;
};

inline size_t qHash(const ClassifiedContent &content, size_t seed = 0)
{
    return hashFields(seed, content.kind, content.title, content.preview, content.textContent, content.characterCount,
                      content.byteSize, content.contentHash,
                      qHashRange(content.representations.begin(), content.representations.end()));
}

} // namespace quorin
