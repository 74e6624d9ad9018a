/*
 * Implements the image-conversion vocabulary: output formats and size presets with their stored
 * names, titles and limits, the scaling of a source size to a preset, and the JSON form and hash
 * of the user's conversion options. Stored names are the round-trip key: toJson writes rawValue,
 * and fromJson reads it back through the FromRawValue parsers via requiredRawValue, which turns a
 * non-string or unknown value into a DecodingError. Scaling reads each preset's limit from
 * maxPixel, so the shown detail and the actual output size come from one table.
 */
#include "Core/DecodingError.h"
#include "Core/JsonDecoding.h"
#include "Domain/ImageConversionOptions.h"
#include "Domain/ImageDimensions.h"
#include "Domain/ImageOutputFormat.h"
#include "Domain/ImageSizePreset.h"
#include "Domain/PasteboardTypeID.h"

#include <algorithm>
#include <cmath>

namespace quorin {

QString rawValue(ImageOutputFormat format)
{
    switch (format) {
    case ImageOutputFormat::png:
        return QStringLiteral("png");
    case ImageOutputFormat::jpeg:
        return QStringLiteral("jpeg");
    case ImageOutputFormat::heic:
        return QStringLiteral("heic");
    }
    return QString();
}

std::optional<ImageOutputFormat> imageOutputFormatFromRawValue(QStringView text)
{
    for (const ImageOutputFormat format : allImageOutputFormats) {
        if (text == rawValue(format))
            return format;
    }
    return std::nullopt;
}

QString title(ImageOutputFormat format)
{
    return rawValue(format).toUpper();
}

QLatin1StringView pasteboardTypeID(ImageOutputFormat format)
{
    switch (format) {
    case ImageOutputFormat::png:
        return PasteboardTypeID::png;
    case ImageOutputFormat::jpeg:
        return PasteboardTypeID::jpeg;
    case ImageOutputFormat::heic:
        return PasteboardTypeID::heic;
    }
    // Fallback for a value outside the three enumerators only.
    return PasteboardTypeID::png;
}

bool supportsLossyQuality(ImageOutputFormat format)
{
    return format != ImageOutputFormat::png;
}

QString rawValue(ImageSizePreset preset)
{
    switch (preset) {
    case ImageSizePreset::small:
        return QStringLiteral("small");
    case ImageSizePreset::medium:
        return QStringLiteral("medium");
    case ImageSizePreset::large:
        return QStringLiteral("large");
    case ImageSizePreset::original:
        return QStringLiteral("original");
    }
    return QString();
}

std::optional<ImageSizePreset> imageSizePresetFromRawValue(QStringView text)
{
    for (const ImageSizePreset preset : allImageSizePresets) {
        if (text == rawValue(preset))
            return preset;
    }
    return std::nullopt;
}

QString title(ImageSizePreset preset)
{
    QString name = rawValue(preset);
    // Relies on rawValue being non-empty for each enumerator; only the first character changes.
    name[0] = name[0].toUpper();
    return name;
}

std::optional<int> maxPixel(ImageSizePreset preset)
{
    switch (preset) {
    case ImageSizePreset::small:
        return 640;
    case ImageSizePreset::medium:
        return 1280;
    case ImageSizePreset::large:
        return 1920;
    case ImageSizePreset::original:
        return std::nullopt;
    }
    return std::nullopt;
}

QString detail(ImageSizePreset preset)
{
    if (const std::optional<int> limit = maxPixel(preset))
        return QString::number(*limit) + QStringLiteral(" px");
    return QStringLiteral("Full size");
}

ImageDimensions ImageDimensions::scaled(ImageSizePreset preset) const
{
    const std::optional<int> limit = maxPixel(preset);
    // A degenerate source or the original preset leaves the size exactly as given.
    if (width <= 0 || height <= 0 || !limit)
        return *this;
    const int longer = std::max(width, height);
    // Sources already within the limit are never enlarged: 1000×800 with large (1920) stays
    // 1000×800.
    if (longer <= *limit)
        return *this;
    // Worked example: 4000×3000 with medium gives factor 1280 / 4000 = 0.32, so 4000 becomes 1280
    // and 3000 becomes 960.
    const double factor = double(*limit) / double(longer);
    // std::round sends halves away from zero, and max(1, …) keeps a very thin side from vanishing:
    // 10000×3 at small gives factor 0.064, and 3 × 0.064 = 0.192 rounds to 0, then is raised to 1.
    const auto side = [factor](int length) { return std::max(1, int(std::round(double(length) * factor))); };
    return {side(width), side(height)};
}

double ImageConversionOptions::normalizedQuality() const
{
    // Clamping happens on read only; the stored value stays as chosen, so 1.7 is used as 1.0 yet
    // still serialises and compares as 1.7.
    return std::clamp(quality, 0.1, 1.0);
}

QJsonObject ImageConversionOptions::toJson() const
{
    // Format and size are written as their raw values, the same names fromJson parses back;
    // quality is written unclamped.
    return QJsonObject{
        {QStringLiteral("format"), rawValue(format)},
        {QStringLiteral("size"), rawValue(size)},
        {QStringLiteral("quality"), quality},
    };
}

namespace {

// Decodes one required string member into an enum through the given parser: a non-string member is
// a type mismatch, and a string the parser does not recognise, such as "gif" for format, is
// corrupted data naming the key and the value.
template<typename Enum>
Enum requiredRawValue(const QJsonObject &object, const QString &key, std::optional<Enum> (*fromRawValue)(QStringView))
{
    const QJsonValue value = requiredJsonMember(object, key);
    if (!value.isString())
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Expected a string for key \"%1\".").arg(key));
    const std::optional<Enum> decoded = fromRawValue(value.toString());
    if (!decoded)
        throw DecodingError(
            DecodingError::Kind::dataCorrupted,
            QStringLiteral("Cannot initialize %1 from invalid raw value \"%2\".").arg(key, value.toString()));
    return *decoded;
}

} // namespace

ImageConversionOptions ImageConversionOptions::fromJson(const QJsonValue &json)
{
    // Keys are read in the order format, size, quality, so the first failing key determines the
    // error thrown.
    const QJsonObject object = requireJsonObject(json);
    ImageConversionOptions options;
    options.format = requiredRawValue(object, QStringLiteral("format"), imageOutputFormatFromRawValue);
    options.size = requiredRawValue(object, QStringLiteral("size"), imageSizePresetFromRawValue);
    const QJsonValue quality = requiredJsonMember(object, QStringLiteral("quality"));
    // isDouble holds for any JSON number, integers included, so a quality of 1 is accepted as 1.0.
    if (!quality.isDouble())
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Expected a number for key \"quality\"."));
    options.quality = quality.toDouble();
    return options;
}

size_t qHash(const ImageConversionOptions &options, size_t seed) noexcept
{
    // Hashes the same three fields operator== compares, the enums through their raw-value strings
    // and quality as stored.
    return qHashMulti(seed, rawValue(options.format), rawValue(options.size), options.quality);
}

} // namespace quorin
