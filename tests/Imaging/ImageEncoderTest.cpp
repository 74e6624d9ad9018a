#include "Imaging/ImageEncoder.h"
#include "Imaging/ImageDecoder.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::encoded;
using testing::halves;
using testing::roughly;

TEST(ImageEncoder, WritesNoMetadataOfTheSource)
{
    // The decoded sources carry text keys (PNG text chunks, a JPEG comment)
    // and an EXIF block; none of it may reach the output.
    QImage tagged = halves(QSize(40, 30));
    tagged.setText(QStringLiteral("Comment"), QStringLiteral("secret-note"));
    tagged.setText(QStringLiteral("Description"), QStringLiteral("secret-place"));
    const QByteArray jpegSource = testing::withExif(encoded(tagged, "jpeg", 90), 6, QByteArrayLiteral("secret-camera"));
    for (const QByteArray &source : {encoded(tagged, "png"), jpegSource}) {
        ASSERT_TRUE(source.contains("secret"));
        const auto image = ImageDecoder::decode(source);
        ASSERT_TRUE(image);
        for (const auto &output :
             {ImageEncoder::png(*image), ImageEncoder::jpeg(*image, 80), ImageEncoder::heic(*image, 50)}) {
            ASSERT_TRUE(output);
            EXPECT_FALSE(output->contains("secret")) << output->left(4).toHex().toStdString();
            EXPECT_FALSE(output->contains("Exif"));
            EXPECT_FALSE(output->contains("tEXt"));
            EXPECT_FALSE(output->contains("iTXt"));
            EXPECT_FALSE(output->contains("zTXt"));
        }
    }
}

TEST(ImageEncoder, JpegLaysTranslucentImagesOnWhite)
{
    QImage logo(20, 20, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    logo.setPixelColor(10, 10, Qt::black);
    const auto jpeg = ImageEncoder::jpeg(logo, 90);
    ASSERT_TRUE(jpeg);
    const auto back = ImageDecoder::decode(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_TRUE(roughly(back->pixelColor(2, 2), Qt::white, 8));

    // PNG and HEIC keep the transparency.
    for (const auto &kept : {ImageEncoder::png(logo), ImageEncoder::heic(logo, 90)}) {
        ASSERT_TRUE(kept);
        const auto image = ImageDecoder::decode(*kept);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->hasAlphaChannel());
        EXPECT_LT(image->pixelColor(2, 2).alpha(), 16);
    }
}

TEST(ImageEncoder, QualityChangesLossyOutput)
{
    QImage noisy(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    EXPECT_LT(ImageEncoder::jpeg(noisy, 10)->size(), ImageEncoder::jpeg(noisy, 100)->size());
    EXPECT_LT(ImageEncoder::heic(noisy, 10)->size(), ImageEncoder::heic(noisy, 100)->size());
}

} // namespace
} // namespace quorin
