/*
 * Implements the function table that the HEIF module exports. open reads the caller's bytes into a
 * libheif context without copying them and takes the primary image. decode turns that image into
 * an interleaved 8-bit RGB or RGBA QImage with its ICC profile, and encode writes an HEVC HEIC
 * into a QByteArray. Every libheif object is held by a unique_ptr with a matching deleter, so each
 * early return releases it. ensureInitialised runs before either path allocates a context.
 */
#include "Imaging/HeifLibrary.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace quorin {

namespace {

// Called by open and encode before they allocate any context.
void ensureInitialised()
{
    // Registers the built-in codecs once; never undone, as other threads may
    // still be coding when the process ends.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// Each deleter hands its object back to libheif's own free or release call, so the unique_ptr
// aliases below can own libheif objects.
struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(const heif_image *image) const { heif_image_release(image); }
};
struct EncoderDeleter {
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};
struct DecodingOptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<const heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<const heif_image, ImageDeleter>;
using Encoder = std::unique_ptr<heif_encoder, EncoderDeleter>;
using DecodingOptions = std::unique_ptr<heif_decoding_options, DecodingOptionsDeleter>;

bool ok(const heif_error &error)
{
    return error.code == heif_error_Ok;
}

// The context keeps pointing into `bytes`: the caller keeps them alive for
// as long as it uses the context or the handle.
struct Opened {
    Context context;
    // Declared after the context, so it is destroyed first: the handle is released while its
    // context still exists.
    Handle handle;
};

// Returns nothing when allocation fails, when the bytes cannot be read, or when there is no
// primary image handle.
std::optional<Opened> open(const QByteArray &bytes)
{
    // HeifCodec has seen the bytes start like a HEIF file.
    ensureInitialised();
    Context context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    if (!ok(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()),
                                                       nullptr)))
        return std::nullopt;
    heif_image_handle *handle = nullptr;
    if (!ok(heif_context_get_primary_image_handle(context.get(), &handle)) || !handle)
        return std::nullopt;
    return Opened{std::move(context), Handle(handle)};
}

// The write callback for heif_context_write: userdata is the QByteArray given to that call. It
// always reports success, so appending never stops the write.
heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

std::optional<QSize> displayedSize(const QByteArray &bytes)
{
    const auto opened = open(bytes);
    if (!opened)
        return std::nullopt;
    // libheif reports the size with the file's rotation already applied.
    const QSize size(heif_image_handle_get_width(opened->handle.get()),
                     heif_image_handle_get_height(opened->handle.get()));
    // A size that is zero or negative counts as no size.
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

std::optional<QImage> decode(const QByteArray &bytes, qint64 maxPixels)
{
    const auto opened = open(bytes);
    if (!opened)
        return std::nullopt;
    const heif_image_handle *handle = opened->handle.get();
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // The limit is checked before any pixels are decoded, in 64 bits: 50000 × 50000 = 2.5e9 would
    // overflow an int product.
    if (width <= 0 || height <= 0 || qint64(width) * height > maxPixels)
        return std::nullopt;

    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    DecodingOptions options(heif_decoding_options_alloc());
    if (!options)
        return std::nullopt;
    // Deeper HDR images come out at 8 bits per channel, which the Format_RGB888 and RGBA8888 row
    // copy below relies on.
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    if (!ok(heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()))
        || !decoded)
        return std::nullopt;
    const Image image(decoded);

    const int decodedWidth = heif_image_get_width(decoded, heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // The decoded plane's own size is checked again, because the copy below uses it and not the
    // handle's size.
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 || qint64(decodedWidth) * decodedHeight > maxPixels)
        return std::nullopt;

    QImage result(decodedWidth, decodedHeight, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (result.isNull())
        return std::nullopt;
    // With alpha, a 100-pixel row is 400 bytes. The plane's stride can be larger than a row, so
    // rows are copied one at a time.
    const qsizetype rowBytes = qsizetype(decodedWidth) * (alpha ? 4 : 3);
    for (int y = 0; y < decodedHeight; ++y)
        std::memcpy(result.scanLine(y), plane + qsizetype(y) * stride, size_t(rowBytes));

    // Only a raw ICC profile is applied. Any other colour description, or a profile Qt cannot
    // parse, leaves the image's default colour space.
    if (heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_prof) {
        const size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle);
        QByteArray profile(qsizetype(profileSize), Qt::Uninitialized);
        if (profileSize > 0 && ok(heif_image_handle_get_raw_color_profile(handle, profile.data()))) {
            const QColorSpace colorSpace = QColorSpace::fromIccProfile(profile);
            if (colorSpace.isValid())
                result.setColorSpace(colorSpace);
        }
    }
    return result;
}

std::optional<QByteArray> encode(const QImage &image, int quality)
{
    if (image.isNull())
        return std::nullopt;
    ensureInitialised();
    Context context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    heif_encoder *rawEncoder = nullptr;
    // Nothing when libheif has no HEVC encoder.
    if (!ok(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder)) || !rawEncoder)
        return std::nullopt;
    const Encoder encoder(rawEncoder);
    // Quality is bounded first: 120 becomes 100, and −5 becomes 0.
    if (!ok(heif_encoder_set_lossy_quality(rawEncoder, qBound(0, quality, 100))))
        return std::nullopt;
    heif_encoder_set_logging_level(rawEncoder, 0);

    const bool alpha = image.hasAlphaChannel();
    // Converted to the byte-per-channel layout that the chroma given to heif_image_create expects.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image *rawImage = nullptr;
    if (!ok(heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage))
        || !rawImage)
        return std::nullopt;
    const Image heifImage(rawImage);
    // One interleaved plane at 8 bits per channel, matching the converted pixels.
    if (!ok(heif_image_add_plane(rawImage, heif_channel_interleaved, pixels.width(), pixels.height(), 8)))
        return std::nullopt;
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(rawImage, heif_channel_interleaved, &stride);
    if (!plane)
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(pixels.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), size_t(rowBytes));

    // The ICC profile, when there is one, is attached as a "prof" profile.
    if (image.colorSpace().isValid()) {
        const QByteArray profile = image.colorSpace().iccProfile();
        if (!profile.isEmpty())
            heif_image_set_raw_color_profile(rawImage, "prof", profile.constData(), size_t(profile.size()));
    }

    heif_image_handle *rawHandle = nullptr;
    // The returned handle is only released; the context keeps the encoded image for writing.
    if (!ok(heif_context_encode_image(context.get(), rawImage, rawEncoder, nullptr, &rawHandle)))
        return std::nullopt;
    const Handle handle(rawHandle);

    QByteArray encoded;
    heif_writer writer{1, &appendTo};
    // An empty result counts as a failure.
    if (!ok(heif_context_write(context.get(), &writer, &encoded)) || encoded.isEmpty())
        return std::nullopt;
    return encoded;
}

} // namespace

} // namespace quorin

// The C symbol that heifFunctionsSymbol names. It returns a static table, so the pointer stays
// valid for as long as the module stays loaded.
extern "C" Q_DECL_EXPORT const quorin::HeifFunctions *quorinHeifFunctions()
{
    static const quorin::HeifFunctions functions{
        .displayedSize = quorin::displayedSize,
        .decode = quorin::decode,
        .encode = quorin::encode,
    };
    return &functions;
}
