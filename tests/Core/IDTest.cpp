/*
 * Checks ID<T>, a typed identifier around QUuid. Its display and JSON text is upper case and its
 * raw identifier lower case. It parses either case, but only the bare hyphenated form with nothing
 * before or after. It also checks which DecodingError kind fromJson throws for bad strings and for
 * non-strings, and that default-constructed IDs are fresh random version 4 values.
 */
#include "Core/ID.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace quorin {
namespace {

// Empty tag types whose only use is to make ID<Item> and ID<Board> distinct types.
struct Item {};
struct Board {};

const QUuid sample = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));

TEST(ID, TextFormsUseUpperCaseForDisplayAndLowerCaseForSync)
{
    const ID<Item> id(sample);
    EXPECT_EQ(id.description(), QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(id.rawIdentifier(), QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    // JSON carries the upper-case display form, not the lower-case raw identifier.
    EXPECT_EQ(id.toJson().toString(), id.description());
}

TEST(ID, ParsingAcceptsEitherCase)
{
    const auto upper = ID<Item>::fromRawIdentifier(u"6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const auto lower = ID<Item>::fromRawIdentifier(u"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(upper->rawValue(), sample);
    EXPECT_EQ(ID<Item>::fromJson(QJsonValue(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"))), *upper);
}

TEST(ID, MalformedTextIsNoIdentifier)
{
    // Each case breaks the form in one way: braces, no hyphens, surrounding or extra characters,
    // one digit short, a non-hex digit, a wrong separator, or a hyphen one place off.
    const char16_t *cases[] = {
        u"",
        u"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
        u"6ba7b8109dad11d180b400c04fd430c8",
        u" 6ba7b810-9dad-11d1-80b4-00c04fd430c8",
        u"6ba7b810-9dad-11d1-80b4-00c04fd430c8 ",
        u"6ba7b810-9dad-11d1-80b4-00c04fd430c8x",
        u"6ba7b810-9dad-11d1-80b4-00c04fd430c",
        u"6ba7b810-9dad-11d1-80b4-00c04fd430cg",
        u"6ba7b810_9dad-11d1-80b4-00c04fd430c8",
        u"6ba7b8109-dad-11d1-80b4-00c04fd430c8",
    };
    for (const char16_t *text : cases) {
        const QString string = QString::fromUtf16(text);
        EXPECT_FALSE(ID<Item>::fromRawIdentifier(string)) << string.toStdString();
        // fromJson signals bad text by throwing rather than by returning nothing, so reaching
        // ADD_FAILURE means it accepted the text.
        try {
            ID<Item>::fromJson(QJsonValue(string));
            ADD_FAILURE() << "decoded " << string.toStdString();
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << string.toStdString();
        }
    }
}

TEST(ID, NonStringJsonIsATypeMismatch)
{
    // A null JSON value counts as a type mismatch as well, not as corrupted data.
    for (const QJsonValue &value : {QJsonValue(42), QJsonValue(true), QJsonValue(QJsonArray{}), QJsonValue()}) {
        try {
            ID<Item>::fromJson(value);
            ADD_FAILURE() << "decoded a non-string";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        }
    }
}

TEST(ID, FreshIdentifiersAreRandomVersion4AndDistinct)
{
    const ID<Item> a;
    const ID<Item> b;
    // Two default-constructed IDs differ, so default construction creates a new identifier.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rawValue().version(), QUuid::Random);
    // IDs with different tag types cannot be converted into each other, which is checked when
    // compiling.
    static_assert(!std::is_convertible_v<ID<Item>, ID<Board>>);
}

} // namespace
} // namespace quorin
