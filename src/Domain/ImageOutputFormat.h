#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorin {

// The format an image is converted to. Stored as its raw value.
enum class ImageOutputFormat {
    png,
    jpeg,
    heic,
};

inline constexpr std::array<ImageOutputFormat, 3> allImageOutputFormats{ImageOutputFormat::png, ImageOutputFormat::jpeg,
                                                                        ImageOutputFormat::heic};

// "png", "jpeg", "heic".
QString rawValue(ImageOutputFormat format);
std::optional<ImageOutputFormat> imageOutputFormatFromRawValue(QStringView text);
// "PNG", "JPEG", "HEIC".
QString title(ImageOutputFormat format);
// The type identifier of the encoded output ("public.png").
QLatin1StringView pasteboardTypeID(ImageOutputFormat format);
// Whether a compression quality applies (JPEG and HEIC).
bool supportsLossyQuality(ImageOutputFormat format);

inline size_t qHash(ImageOutputFormat format, size_t seed = 0) noexcept
{
    return ::qHash(int(format), seed);
}

} // namespace quorin
