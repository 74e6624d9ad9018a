#pragma once

#include "Clients/ServiceError.h"
#include "Domain/ImageOutputFormat.h"

#include <optional>

namespace quorin {

class ImageConversionError : public ServiceError<ImageConversionError> {
public:
    enum class Kind {
        noImageRepresentation, // none of the representations holds an image
        decodeFailed,          // the image could not be decoded
        encodeFailed,          // the image could not be encoded to format()
    };

    static ImageConversionError noImageRepresentation()
    {
        return ImageConversionError(Kind::noImageRepresentation, {});
    }
    static ImageConversionError decodeFailed() { return ImageConversionError(Kind::decodeFailed, {}); }
    static ImageConversionError encodeFailed(ImageOutputFormat format)
    {
        return ImageConversionError(Kind::encodeFailed, format);
    }

    Kind kind() const noexcept { return m_kind; }
    // The output format of encodeFailed; nothing for the other kinds.
    std::optional<ImageOutputFormat> format() const noexcept { return m_format; }

    // Two encodeFailed errors are equal only for the same format.
    friend bool operator==(const ImageConversionError &a, const ImageConversionError &b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_format == b.m_format;
    }
    friend size_t qHash(const ImageConversionError &error, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(error.m_kind), error.m_format ? int(*error.m_format) + 1 : 0);
    }

private:
    ImageConversionError(Kind kind, std::optional<ImageOutputFormat> format);

    Kind m_kind;
    std::optional<ImageOutputFormat> m_format;
};

} // namespace quorin
