/*
 * Converts ContentKind to and from its stored name, its display label and JSON. The names live in
 * one table indexed by the enum's underlying value, and lookup by name scans allContentKinds
 * against that same table.
 */
#include "Domain/ContentKind.h"

#include "Core/DecodingError.h"

namespace quorin {

namespace {

// Indexed by size_t(kind), so the order must follow the enum's declaration order.
constexpr std::array<const char16_t *, 6> kindNames{
    u"text", u"richText", u"image", u"link", u"file", u"color",
};

} // namespace

QString contentKindName(ContentKind kind)
{
    return QString::fromUtf16(kindNames[size_t(kind)]);
}

QString contentKindLabel(ContentKind kind)
{
    switch (kind) {
    case ContentKind::text:
        return QStringLiteral("Text");
    case ContentKind::richText:
        return QStringLiteral("Rich Text");
    case ContentKind::image:
        return QStringLiteral("Image");
    case ContentKind::link:
        return QStringLiteral("Link");
    case ContentKind::file:
        return QStringLiteral("File");
    case ContentKind::color:
        return QStringLiteral("Color");
    }
    // Reached only for a value outside the six enumerators.
    return QStringLiteral("File");
}

std::optional<ContentKind> contentKindFromName(QStringView name)
{
    // Case-sensitive: "Text" finds nothing.
    for (const ContentKind kind : allContentKinds) {
        if (name == QStringView(kindNames[size_t(kind)]))
            return kind;
    }
    return std::nullopt;
}

QJsonValue contentKindToJson(ContentKind kind)
{
    return QJsonValue(contentKindName(kind));
}

ContentKind contentKindFromJson(const QJsonValue &value)
{
    if (!value.isString())
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Expected to decode String but found another type."));
    // A string that names no kind is reported with the offending value in the message.
    if (const auto kind = contentKindFromName(value.toString()))
        return *kind;
    throw DecodingError(
        DecodingError::Kind::dataCorrupted,
        QStringLiteral("Cannot initialize ContentKind from invalid String value %1").arg(value.toString()));
}

} // namespace quorin
