#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorin {

// What an item holds. Stored (and encoded) as the case name exactly as
// written: "text", "richText", "image", "link", "file", "color".
enum class ContentKind {
    text,
    richText,
    image,
    link,
    file,
    color,
};

inline constexpr std::array<ContentKind, 6> allContentKinds{
    ContentKind::text, ContentKind::richText, ContentKind::image,
    ContentKind::link, ContentKind::file,     ContentKind::color,
};

QString contentKindName(ContentKind kind);

// The kind as people read it: "Text", "Rich Text", "Image", "Link", "File",
// "Color".
QString contentKindLabel(ContentKind kind);

// Exact, case-sensitive match against the six names; anything else is no kind.
std::optional<ContentKind> contentKindFromName(QStringView name);

QJsonValue contentKindToJson(ContentKind kind);
// Throws DecodingError: typeMismatch for a non-string, dataCorrupted for a
// string that names no kind.
ContentKind contentKindFromJson(const QJsonValue &value);

inline size_t qHash(ContentKind kind, size_t seed = 0) noexcept
{
    return ::qHash(int(kind), seed);
}

} // namespace quorin
