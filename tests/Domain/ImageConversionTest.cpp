/*
 * Tests the image-conversion values. Output formats and size presets must round-trip through their
 * raw values and report their titles, pasteboard type identifiers, lossy-quality support, pixel
 * limits and details. ImageDimensions::scaled must shrink the longer side to the preset's limit
 * and keep the aspect ratio. ImageConversionOptions keeps quality exactly as given, clamps it only
 * when normalized, and reports each JSON decoding failure with its own DecodingError kind.
 * ConvertedImage equality and hashing must follow the payload bytes.
 */
#include "Core/DecodingError.h"
#include "Domain/ConvertedImage.h"
#include "Domain/ImageConversionOptions.h"
#include "Domain/ImageDimensions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

namespace quorin {

// Lets gtest print dimensions as "width x height" in failure messages, found through
// argument-dependent lookup in this namespace.
void PrintTo(const ImageDimensions &d, std::ostream *os)
{
    *os << d.width << " x " << d.height;
}

namespace {

using P = ImageSizePreset;

TEST(ImageConversion, FormatsAndPresetsDescribeThemselves)
{
    EXPECT_EQ(allImageOutputFormats.size(), 3u);
    for (const ImageOutputFormat format : allImageOutputFormats)
        EXPECT_EQ(imageOutputFormatFromRawValue(rawValue(format)), format);
    EXPECT_EQ(title(ImageOutputFormat::jpeg), u"JPEG"_qs);
    EXPECT_EQ(pasteboardTypeID(ImageOutputFormat::png), QLatin1StringView("public.png"));
    EXPECT_EQ(pasteboardTypeID(ImageOutputFormat::jpeg), QLatin1StringView("public.jpeg"));
    EXPECT_EQ(pasteboardTypeID(ImageOutputFormat::heic), QLatin1StringView("public.heic"));
    EXPECT_FALSE(supportsLossyQuality(ImageOutputFormat::png));
    EXPECT_TRUE(supportsLossyQuality(ImageOutputFormat::heic));
    // Raw values are matched case-sensitively, so the upper-case spelling yields nullopt.
    EXPECT_EQ(imageOutputFormatFromRawValue(u"PNG"), std::nullopt);

    // Each tuple holds the preset, its raw value, title, pixel limit and detail text; original has
    // no limit, so its maxPixel is nullopt and its detail reads "Full size".
    const std::tuple<P, const char *, const char *, std::optional<int>, const char *> presets[] = {
        {P::small, "small", "Small", 640, "640 px"},
        {P::medium, "medium", "Medium", 1280, "1280 px"},
        {P::large, "large", "Large", 1920, "1920 px"},
        {P::original, "original", "Original", std::nullopt, "Full size"},
    };
    for (const auto &[preset, raw, name, limit, text] : presets) {
        EXPECT_EQ(rawValue(preset), QLatin1String(raw));
        EXPECT_EQ(imageSizePresetFromRawValue(QString::fromLatin1(raw)), preset);
        EXPECT_EQ(title(preset), QLatin1String(name));
        EXPECT_EQ(maxPixel(preset), limit);
        EXPECT_EQ(detail(preset), QLatin1String(text));
    }
}

TEST(ImageConversion, ScalesTheLongerSideDownToThePreset)
{
    // Each row is source, preset and expected size. The longer side becomes the limit and the
    // shorter side scales by the same ratio: 4000x3000 at medium gives 3000*1280/4000 = 960. A
    // source already within the limit, the original preset, and zero or negative sides come back
    // unchanged. A thin source keeps at least 1 on its short side: 5000x2 gives 2*640/5000 =
    // 0.256, yet the expected result is 640x1.
    const std::tuple<ImageDimensions, P, ImageDimensions> cases[] = {
        {{4000, 3000}, P::medium, {1280, 960}},    {{1000, 3000}, P::small, {213, 640}},
        {{800, 600}, P::large, {800, 600}},        {{1920, 1080}, P::large, {1920, 1080}},
        {{10000, 10}, P::small, {640, 1}},         {{5000, 2}, P::small, {640, 1}},
        {{2560, 1281}, P::medium, {1280, 641}}, // 640.5 rounds away from zero
        {{4000, 3000}, P::original, {4000, 3000}}, {{0, 3000}, P::small, {0, 3000}},
        {{-5, 3000}, P::small, {-5, 3000}},        {{3000, -1}, P::medium, {3000, -1}},
    };
    for (const auto &[source, preset, expected] : cases)
        EXPECT_EQ(source.scaled(preset), expected) << source.width << "x" << source.height << " " << int(preset);
}

TEST(ImageConversion, OptionsKeepTheirQualityAndDecodeStrictly)
{
    // The standard options are PNG at medium size with quality 0.85.
    EXPECT_EQ(ImageConversionOptions::standard(), (ImageConversionOptions{ImageOutputFormat::png, P::medium, 0.85}));
    // normalizedQuality clamps into [0.1, 1.0]: 0 and -3 rise to 0.1, 1.5 drops to 1.0, and 0.85
    // passes through unchanged.
    for (const auto &[quality, normalized] : {std::pair{0.0, 0.1}, {1.5, 1.0}, {0.85, 0.85}, {-3.0, 0.1}})
        EXPECT_EQ((ImageConversionOptions{ImageOutputFormat::jpeg, P::small, quality}).normalizedQuality(), normalized);
    // Equality compares the stored quality, not the normalized one, so 1.5 and 1.0 differ even
    // though both normalize to 1.0.
    EXPECT_NE((ImageConversionOptions{ImageOutputFormat::jpeg, P::small, 1.5}),
              (ImageConversionOptions{ImageOutputFormat::jpeg, P::small, 1.0}));

    const ImageConversionOptions options{ImageOutputFormat::heic, P::large, 0.5};
    EXPECT_EQ(options.toJson(), QJsonDocument::fromJson(R"({"format":"heic","size":"large","quality":0.5})").object());
    EXPECT_EQ(ImageConversionOptions::fromJson(options.toJson()), options);

    // Decoding keeps an out-of-range quality of 7 as given; it is clamped only when
    // normalizedQuality is read.
    const ImageConversionOptions seven = ImageConversionOptions::fromJson(
        QJsonDocument::fromJson(R"({"format":"jpeg","size":"small","quality":7})").object());
    EXPECT_EQ(seven.quality, 7);
    EXPECT_EQ(seven.normalizedQuality(), 1.0);

    // A missing key gives keyNotFound, an unknown format or size name gives dataCorrupted, a value
    // of the wrong JSON type gives typeMismatch, and an explicit null gives valueNotFound.
    const std::pair<const char *, DecodingError::Kind> failures[] = {
        {R"({"format":"jpeg","size":"small"})", DecodingError::Kind::keyNotFound},
        {R"({"format":"gif","size":"small","quality":0.5})", DecodingError::Kind::dataCorrupted},
        {R"({"format":"jpeg","size":"huge","quality":0.5})", DecodingError::Kind::dataCorrupted},
        {R"({"format":"jpeg","size":"small","quality":"high"})", DecodingError::Kind::typeMismatch},
        {R"({"format":1,"size":"small","quality":0.5})", DecodingError::Kind::typeMismatch},
        {R"({"format":"jpeg","size":"small","quality":null})", DecodingError::Kind::valueNotFound},
    };
    for (const auto &[json, kind] : failures) {
        try {
            ImageConversionOptions::fromJson(QJsonDocument::fromJson(json).object());
            ADD_FAILURE() << "decoded " << json;
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), kind) << json;
        }
    }
}

TEST(ImageConversion, ConvertedImagesCompareTheirBytes)
{
    // The representation pairs a type identifier with payload bytes; the trailing pair is the
    // pixel size.
    const ConvertedImage a{{u"public.png"_qs, "\x89PNG-a"}, {640, 480}};
    ConvertedImage b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.representation.data = "\x89PNG-b";
    EXPECT_NE(a, b);
    // The two copies of a collapse into one set entry, so the two distinct payloads leave exactly
    // two entries.
    EXPECT_EQ(QSet<ConvertedImage>({a, b, a}).size(), 2);
}

} // namespace
} // namespace quorin
