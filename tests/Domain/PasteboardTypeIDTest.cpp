/*
 * Checks that image detection compares type identifiers exactly, and that the application's own
 * marker types are built from its lowercased application identifier.
 */
#include "Domain/PasteboardTypeID.h"
#include "Core/AppIdentity.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(PasteboardTypeID, ImageTypesMatchExactly)
{
    for (const QLatin1StringView type : PasteboardTypeID::imageTypes)
        EXPECT_TRUE(PasteboardTypeID::isImage(QString(type)));
    // A different case, a trailing space and the empty string all fail, so nothing is normalised
    // before the comparison.
    EXPECT_FALSE(PasteboardTypeID::isImage(u"public.PNG"));
    EXPECT_FALSE(PasteboardTypeID::isImage(u"public.png "));
    EXPECT_FALSE(PasteboardTypeID::isImage(u"public.utf8-plain-text"));
    EXPECT_FALSE(PasteboardTypeID::isImage(u""));
}

TEST(PasteboardTypeID, OwnMarkersDeriveFromTheApplicationId)
{
    const QString prefix = QString::fromLatin1(AppIdentity::applicationId).toLower();
    // The marker prefix must equal the lowercased identifier, and each marker appends its own
    // suffix after a dot.
    EXPECT_EQ(prefix, QLatin1StringView(AppIdentity::markerPrefix));
    EXPECT_EQ(QString(PasteboardTypeID::selfWrite), prefix + QStringLiteral(".self-write"));
    EXPECT_EQ(QString(PasteboardTypeID::thumbnail), prefix + QStringLiteral(".thumbnail"));
    EXPECT_EQ(QString(PasteboardTypeID::clipboardItemID), prefix + QStringLiteral(".clipboard-item-id"));
}

} // namespace
} // namespace quorin
