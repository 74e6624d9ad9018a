/*
 * Checks that content kinds map to and from their names only on an exact, case-sensitive match,
 * that each accepted name maps back to itself, and that allContentKinds lists the kinds in a fixed
 * order. It also checks that JSON decoding throws DecodingError when given an unknown name or a
 * value that is not a string.
 */
#include "Domain/ContentKind.h"
#include "Core/DecodingError.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(ContentKind, NamesMatchExactly)
{
    // Each row pairs a candidate name with the kind it must decode to, or with nullopt when a
    // difference in case, a separator, added spacing, an empty string or an unknown word must make
    // the lookup fail.
    const struct {
        const char16_t *name;
        std::optional<ContentKind> kind;
    } cases[] = {
        {u"text", ContentKind::text},
        {u"richText", ContentKind::richText},
        {u"image", ContentKind::image},
        {u"link", ContentKind::link},
        {u"file", ContentKind::file},
        {u"color", ContentKind::color},
        {u"Text", std::nullopt},
        {u"richtext", std::nullopt},
        {u"rich_text", std::nullopt},
        {u" text", std::nullopt},
        {u"", std::nullopt},
        {u"snippet", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(contentKindFromName(name), c.kind) << name.toStdString();
        // The reverse mapping is checked only for accepted names, because a refused name has no
        // kind to name.
        if (c.kind) {
            EXPECT_EQ(contentKindName(*c.kind), name);
        }
    }
    QStringList order;
    for (const ContentKind kind : allContentKinds)
        order << contentKindName(kind);
    EXPECT_EQ(order, QStringList({"text", "richText", "image", "link", "file", "color"}));
}

TEST(ContentKind, JsonDecodingRefusesUnknownNames)
{
    EXPECT_EQ(contentKindFromJson(contentKindToJson(ContentKind::richText)), ContentKind::richText);
    try {
        // A name that differs only in case from a valid one must be refused with the dataCorrupted
        // kind rather than mapped to text.
        contentKindFromJson(QJsonValue(QStringLiteral("Text")));
        ADD_FAILURE() << "decoded an unknown name";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
    // A number is not a name at all, so only the exception type is checked here.
    EXPECT_THROW(contentKindFromJson(QJsonValue(3)), DecodingError);
}

} // namespace
} // namespace quorin
