#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace quorin {

// The libheif side of HeifCodec (see there for what each function does),
// built as the module quorin-heif: libheif and its codecs (x265, aom, dav1d,
// de265) are loaded with the first HEIF image, never at start.
struct HeifFunctions {
    std::optional<QSize> (*displayedSize)(const QByteArray &bytes);
    std::optional<QImage> (*decode)(const QByteArray &bytes, qint64 maxPixels);
    std::optional<QByteArray> (*encode)(const QImage &image, int quality);
};

// The module's file name, and the function it exports (extern "C"):
// const HeifFunctions *quorinHeifFunctions().
inline constexpr char heifModuleFileName[] = "quorin-heif.so";
inline constexpr char heifFunctionsSymbol[] = "quorinHeifFunctions";

} // namespace quorin
