/*
 * Tests the live image conversion client. It picks one source from a list of pasteboard
 * representations by type, reports its displayed dimensions, and converts it to PNG, JPEG or HEIC
 * at a size preset and a quality. The checks decode each output again and look at its signature
 * bytes, size, colours, metadata and the memory used. The colour checks rely on the source images
 * being red in their top half and blue in the bottom half.
 */
#include "ClientsLive/Images/ImageConversionClientLive.h"

#include "Domain/PasteboardTypeID.h"
#include "Imaging/ImageDecoder.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::encoded;
using testing::halves;
using testing::roughly;

// Builds a representation from a type identifier and its bytes.
RawRepresentation representation(QLatin1StringView type, const QByteArray &data)
{
    return RawRepresentation{QString(type), data};
}

// Returns the ImageConversionError the operation throws, or nothing when it returns, so a failure
// can be compared with EXPECT_EQ.
template<typename Operation>
std::optional<ImageConversionError> failureOf(Operation operation)
{
    try {
        operation();
    } catch (const ImageConversionError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(ImageConversionClientLive, ChoosesTheSourceByTypeOrder)
{
    const ImageConversionClient client = liveImageConversionClient();
    const QByteArray png = encoded(halves(QSize(40, 30)), "png");
    const QByteArray tiff = encoded(halves(QSize(20, 10)), "tiff");
    const QByteArray jpeg = encoded(halves(QSize(16, 12)), "jpeg");
    const QByteArray laterPng = encoded(halves(QSize(50, 50)), "png");
    struct Case {
        const char *what;
        QList<RawRepresentation> list;
        ImageDimensions size;
    };
    // PNG wins over TIFF even when TIFF is listed first. An empty PNG takes every later PNG out of
    // the choice, so the JPEG is used although a 50 x 50 PNG follows. Plain text and the thumbnail
    // are never sources. The 16 x 12 result in the last case comes from the HEIC entry, whose
    // bytes are JPEG: the type picks the entry, but the content is what decodes.
    const Case cases[] = {
        {"PNG before TIFF whatever the order",
         {representation(PasteboardTypeID::tiff, tiff), representation(PasteboardTypeID::png, png)},
         {40, 30}},
        {"an empty PNG gives its type up",
         {representation(PasteboardTypeID::png, {}), representation(PasteboardTypeID::jpeg, jpeg),
          representation(PasteboardTypeID::png, laterPng)},
         {16, 12}},
        {"other types are never used",
         {representation(PasteboardTypeID::plainText, "text"), representation(PasteboardTypeID::thumbnail, jpeg),
          representation(PasteboardTypeID::heic, jpeg)},
         {16, 12}},
    };
    for (const Case &c : cases) {
        // dimensions and convert must settle on the same source.
        EXPECT_EQ(client.dimensions(c.list), c.size) << c.what;
        EXPECT_EQ(client.convert(c.list, ImageConversionOptions::standard()).dimensions, c.size) << c.what;
    }

    // An empty list, a list of only non-image types (a thumbnail among them) and a lone empty PNG
    // all count as having no image, not as a failed decode.
    const QList<QList<RawRepresentation>> withoutImage{
        {},
        {representation(PasteboardTypeID::plainText, "text"),
         representation(PasteboardTypeID::fileURL, "file:///a.png"), representation(PasteboardTypeID::thumbnail, jpeg)},
        {representation(PasteboardTypeID::png, {})},
    };
    for (const auto &list : withoutImage) {
        EXPECT_EQ(failureOf([&] { client.dimensions(list); }), ImageConversionError::noImageRepresentation());
        EXPECT_EQ(failureOf([&] { client.convert(list, ImageConversionOptions::standard()); }),
                  ImageConversionError::noImageRepresentation());
    }
}

TEST(ImageConversionClientLive, ConvertsToEveryFormatAtEveryPreset)
{
    const ImageConversionClient client = liveImageConversionClient();
    const QList<RawRepresentation> source{
        representation(PasteboardTypeID::png, encoded(halves(QSize(800, 600)), "png"))};
    // 800 x 600 at small becomes 640 x 480, a scale of 0.8 on both sides; the larger presets leave
    // it at its own size.
    const std::pair<ImageSizePreset, ImageDimensions> sizes[] = {
        {ImageSizePreset::small, {640, 480}},
        {ImageSizePreset::medium, {800, 600}}, // never enlarged
        {ImageSizePreset::large, {800, 600}},
        {ImageSizePreset::original, {800, 600}},
    };
    struct Magic {
        ImageOutputFormat format;
        qsizetype offset;
        QByteArray bytes;
    };
    // Each format's signature bytes and where they start; for HEIC they follow a four-byte box
    // size.
    const Magic formats[] = {
        {ImageOutputFormat::png, 0, QByteArray("\x89PNG", 4)},
        {ImageOutputFormat::jpeg, 0, QByteArray("\xff\xd8\xff", 3)},
        {ImageOutputFormat::heic, 4, QByteArray("ftypheic")},
    };
    for (const auto &[format, offset, magic] : formats) {
        for (const auto &[preset, size] : sizes) {
            SCOPED_TRACE(rawValue(format).toStdString() + " " + rawValue(preset).toStdString());
            const ConvertedImage converted = client.convert(source, ImageConversionOptions{format, preset, 0.8});
            // The output is labelled with the pasteboard type of the format asked for.
            EXPECT_EQ(converted.representation.uti, pasteboardTypeID(format));
            EXPECT_EQ(converted.representation.data.mid(offset, magic.size()), magic);
            EXPECT_EQ(converted.dimensions, size);
            const auto image = ImageDecoder::decode(converted.representation.data);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), QSize(size.width, size.height));
            // Sampled at the top middle, which must still be red after scaling and encoding.
            EXPECT_TRUE(roughly(image->pixelColor(size.width / 2, 5), Qt::red));
        }
    }
}

TEST(ImageConversionClientLive, QualityIsClampedForLossyFormatsAndIgnoredForPng)
{
    const ImageConversionClient client = liveImageConversionClient();
    // Noise in every channel, so the encoded size of a lossy format depends on its quality.
    QImage noisy(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    const QList<RawRepresentation> source{representation(PasteboardTypeID::png, encoded(noisy, "png"))};
    const auto bytesAt = [&](ImageOutputFormat format, double quality) {
        return client.convert(source, ImageConversionOptions{format, ImageSizePreset::original, quality})
            .representation.data;
    };
    for (const ImageOutputFormat format : {ImageOutputFormat::jpeg, ImageOutputFormat::heic}) {
        SCOPED_TRACE(rawValue(format).toStdString());
        // Qualities below 0.1, even negative ones, give the same bytes as 0.1, and any above 1.0
        // the same as 1.0. Equal settings must also give equal bytes.
        EXPECT_EQ(bytesAt(format, 0.05), bytesAt(format, 0.1));
        EXPECT_EQ(bytesAt(format, -3), bytesAt(format, 0.1));
        EXPECT_EQ(bytesAt(format, 3), bytesAt(format, 1.0));
        // Inside that range quality does change the output, and lower quality gives fewer bytes.
        EXPECT_NE(bytesAt(format, 0.5), bytesAt(format, 0.1));
        EXPECT_LT(bytesAt(format, 0.1).size(), bytesAt(format, 1.0).size());
    }
    // PNG output is the same at any quality.
    EXPECT_EQ(bytesAt(ImageOutputFormat::png, 0.1), bytesAt(ImageOutputFormat::png, 1.0));
}

TEST(ImageConversionClientLive, RotatedPhotographIsMeasuredAndDrawnUprightWithoutItsMetadata)
{
    // 4000 x 3000 as stored, orientation 6: displayed 3000 x 4000.
    const QByteArray photo =
        testing::withExif(encoded(halves(QSize(4000, 3000)), "jpeg", 80), 6, QByteArrayLiteral("secret-camera"));
    const QList<RawRepresentation> source{representation(PasteboardTypeID::jpeg, photo)};
    const ImageConversionClient client = liveImageConversionClient();
    // Orientation 6 swaps the sides, so the reported size is the displayed 3000 x 4000.
    EXPECT_EQ(client.dimensions(source), (ImageDimensions{3000, 4000}));

    for (const ImageOutputFormat format : {ImageOutputFormat::jpeg, ImageOutputFormat::png}) {
        const ConvertedImage converted =
            client.convert(source, ImageConversionOptions{format, ImageSizePreset::medium, 0.85});
        // Medium scales 3000 x 4000 by 0.32 on both sides, giving 960 x 1280.
        EXPECT_EQ(converted.dimensions, (ImageDimensions{960, 1280}));
        const QByteArray &bytes = converted.representation.data;
        // Neither the Exif block nor the camera text from the source may survive into the output.
        EXPECT_FALSE(bytes.contains("Exif"));
        EXPECT_FALSE(bytes.contains("secret"));
        // Upright: the stored top (red) is on the right, and the output has
        // no orientation of its own to apply.
        const auto image = ImageDecoder::decode(bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(960, 1280));
        EXPECT_TRUE(roughly(image->pixelColor(900, 640), Qt::red));
        EXPECT_TRUE(roughly(image->pixelColor(60, 640), Qt::blue));
    }
}

TEST(ImageConversionClientLive, HeicRoundTrip)
{
    const ImageConversionClient client = liveImageConversionClient();
    const QList<RawRepresentation> png{representation(PasteboardTypeID::png, encoded(halves(QSize(300, 200)), "png"))};
    const ConvertedImage heic =
        client.convert(png, ImageConversionOptions{ImageOutputFormat::heic, ImageSizePreset::original, 0.9});
    // The HEIC output carries the public.heic type and is then used as a source itself.
    EXPECT_EQ(heic.representation.uti, QStringLiteral("public.heic"));

    const QList<RawRepresentation> stored{heic.representation};
    // Read back, it keeps the 300 x 200 size, and the PNG made from it keeps the red top and blue
    // bottom.
    EXPECT_EQ(client.dimensions(stored), (ImageDimensions{300, 200}));
    const ConvertedImage back =
        client.convert(stored, ImageConversionOptions{ImageOutputFormat::png, ImageSizePreset::original, 0.9});
    EXPECT_EQ(back.dimensions, (ImageDimensions{300, 200}));
    const auto image = ImageDecoder::decode(back.representation.data);
    ASSERT_TRUE(image);
    EXPECT_TRUE(roughly(image->pixelColor(150, 20), Qt::red));
    EXPECT_TRUE(roughly(image->pixelColor(150, 180), Qt::blue));
}

TEST(ImageConversionClientLive, DecompressionBombIsMeasuredButNeverDrawn)
{
    const ImageConversionClient client = liveImageConversionClient();
    // A PNG whose header claims 100000 x 100000 pixels; at four bytes a pixel, drawing it would
    // need 40 billion bytes.
    const QList<RawRepresentation> bomb{representation(PasteboardTypeID::png, testing::pngAnnouncing(100000, 100000))};
    const long before = testing::peakResidentKiB();
    // The size comes from the header alone, without decoding pixels.
    EXPECT_EQ(client.dimensions(bomb), (ImageDimensions{100000, 100000}));
    // Every preset, including those that would scale down, must refuse to decode rather than
    // allocate the full image.
    for (const ImageSizePreset preset : allImageSizePresets)
        EXPECT_EQ(failureOf([&] {
                      client.convert(bomb, ImageConversionOptions{ImageOutputFormat::jpeg, preset, 1});
                  }),
                  ImageConversionError::decodeFailed());
    // The bound is in KiB, so peak memory may grow by less than 64 MiB over the whole test.
    EXPECT_LT(testing::peakResidentKiB() - before, 64 * 1024);
}

TEST(ImageConversionClientLive, UnreadableSourcesFailToDecode)
{
    const ImageConversionClient client = liveImageConversionClient();
    const QByteArray png = encoded(halves(QSize(40, 30)), "png");
    // Bytes that are no image at all, and a PNG cut to its first 30 bytes.
    for (const QByteArray &bytes : {QByteArray("not an image"), png.left(30)}) {
        // The first image type decides, even when a later one would decode.
        const QList<RawRepresentation> list{
            representation(PasteboardTypeID::png, bytes),
            representation(PasteboardTypeID::jpeg, encoded(halves(QSize(8, 8)), "jpeg"))};
        // A source that is present but unreadable fails as decodeFailed, not as
        // noImageRepresentation.
        EXPECT_EQ(failureOf([&] { client.dimensions(list); }), ImageConversionError::decodeFailed());
        EXPECT_EQ(failureOf([&] { client.convert(list, ImageConversionOptions::standard()); }),
                  ImageConversionError::decodeFailed());
    }
}

} // namespace
} // namespace quorin
