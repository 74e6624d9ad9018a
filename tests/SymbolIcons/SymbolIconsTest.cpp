#include "SymbolIcons/SymbolIcons.h"

#include <gtest/gtest.h>

#include <QImage>

namespace quorin {
namespace {

// The highest alpha in the image, and whether every visible pixel has the
// tint's colour.
struct Coverage {
    int maxAlpha = 0;
    bool tintOnly = true;
};

Coverage coverage(const QPixmap &pixmap, const QColor &tint)
{
    Coverage result;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            result.maxAlpha = qMax(result.maxAlpha, qAlpha(pixel));
            if (qAlpha(pixel) > 128
                && (qAbs(qRed(pixel) - tint.red()) > 2 || qAbs(qGreen(pixel) - tint.green()) > 2
                    || qAbs(qBlue(pixel) - tint.blue()) > 2))
                result.tintOnly = false;
        }
    }
    return result;
}

TEST(SymbolIcons, EveryIncomingCardSymbolIsDrawnInItsTint)
{
    // The kind symbols, themed (Adwaita's symbolic icons are SVG: this needs
    // Qt's SVG icon engine), and the drawn chain link.
    const QColor tint(20, 160, 90);
    for (const char *symbol :
         {"doc.text.fill", "text.alignleft", "photo.fill", "link", "doc.fill", "paintpalette.fill"}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(symbol) + " @" + std::to_string(ratio));
            const QPixmap pixmap = SymbolIcons::pixmap(QString::fromLatin1(symbol), 17, tint, ratio);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), QSize(qRound(17 * ratio), qRound(17 * ratio)));
            EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
            const Coverage drawn = coverage(pixmap, tint);
            EXPECT_EQ(drawn.maxAlpha, 255);
            EXPECT_TRUE(drawn.tintOnly);
        }
    }
}

TEST(SymbolIcons, EveryCardAndDetailsSymbolIsDrawnAtBothRatios)
{
    // The rows of the cards, their previews and the conversion details:
    // themed, drawn, and themed with a drawn fallback ("globe").
    for (const char *symbol : {"app.dashed",
                               "sparkles",
                               "map",
                               "map.fill",
                               "paintpalette.fill",
                               "clock",
                               "clock.fill",
                               "list.bullet.rectangle",
                               "arrow.triangle.2.circlepath",
                               "wifi.slash",
                               "doc.on.doc",
                               "arrow.right.doc.on.clipboard",
                               "arrow.up.forward.app",
                               "photo",
                               "photo.fill",
                               "doc.fill",
                               "globe",
                               "link",
                               "command",
                               "q.circle.fill",
                               "checkmark"}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(symbol) + " @" + std::to_string(ratio));
            const QPixmap pixmap = SymbolIcons::pixmap(QString::fromLatin1(symbol), 22, Qt::white, ratio);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), QSize(qRound(22 * ratio), qRound(22 * ratio)));
            EXPECT_GT(coverage(pixmap, Qt::white).maxAlpha, 200);
        }
    }
}

TEST(SymbolIcons, EverySettingsAndOnboardingSymbolIsDrawn)
{
    for (const char *symbol : {"brain.head.profile",
                               "wand.and.stars",
                               "clock.arrow.circlepath",
                               "arrow.triangle.2.circlepath.icloud.fill",
                               "exclamationmark.triangle.fill",
                               "arrow.right",
                               "arrow.left",
                               "plus",
                               "minus",
                               "checkmark.circle.fill",
                               "info.circle.fill",
                               "lock.fill",
                               "trash.fill",
                               "square.and.arrow.down.on.square.fill",
                               "folder.fill",
                               "power",
                               "iphone",
                               "textformat",
                               "speaker.wave.2.fill",
                               "text.viewfinder",
                               "cursorarrow.motionlines",
                               "rectangle.inset.bottomright.filled",
                               "menubar.rectangle",
                               "command.square.fill",
                               "keyboard.fill",
                               "keyboard.badge.ellipsis",
                               "gearshape.fill",
                               "hand.raised.fill",
                               "rectangle.stack.fill",
                               "doc.on.clipboard.fill",
                               "icloud.fill",
                               "checkmark.icloud",
                               "icloud.slash",
                               "exclamationmark.icloud",
                               "server"}) {
        SCOPED_TRACE(symbol);
        const QPixmap pixmap = SymbolIcons::pixmap(QString::fromLatin1(symbol), 28, Qt::white, 1.0);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_GT(coverage(pixmap, Qt::white).maxAlpha, 200);
    }
}

TEST(SymbolIcons, TheTintsOpacityCarriesOverAndPixmapsAreCached)
{
    const QColor halfWhite(255, 255, 255, 128);
    const QPixmap half = SymbolIcons::pixmap(u"photo.fill", 24, halfWhite, 1);
    EXPECT_NEAR(coverage(half, halfWhite).maxAlpha, 128, 2);
    EXPECT_EQ(SymbolIcons::pixmap(u"photo.fill", 24, halfWhite, 1).cacheKey(), half.cacheKey());
    EXPECT_NE(SymbolIcons::pixmap(u"photo.fill", 24, Qt::white, 1).cacheKey(), half.cacheKey());
}

TEST(SymbolIcons, GlyphRowsHaveNoThemeNameAndUnknownSymbolsDrawNothing)
{
    EXPECT_FALSE(SymbolIcons::themeIconName(u"link"));
    EXPECT_TRUE(SymbolIcons::icon(u"link").isNull()) << "icon() never draws a glyph";
    EXPECT_EQ(SymbolIcons::themeIconName(u"photo"), QStringLiteral("image-x-generic-symbolic"));
    EXPECT_TRUE(SymbolIcons::pixmap(u"no.such.symbol", 17, Qt::white, 1).isNull());
    EXPECT_TRUE(SymbolIcons::pixmap(u"link", 0, Qt::white, 1).isNull());
}

TEST(SymbolIcons, CommandIsTheKeyboardNotAnotherPlatformsKeySign)
{
    EXPECT_EQ(SymbolIcons::themeIconName(u"command"), QStringLiteral("input-keyboard-symbolic"));
    for (const qreal ratio : {1.0, 2.0}) {
        EXPECT_EQ(SymbolIcons::pixmap(u"command", 22, Qt::white, ratio).toImage(),
                  SymbolIcons::pixmap(u"keyboard.fill", 22, Qt::white, ratio).toImage());
    }
}

} // namespace
} // namespace quorin
