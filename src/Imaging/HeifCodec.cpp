#include "Imaging/HeifCodec.h"

#include "Core/LoadableModule.h"
#include "Core/Logging.h"
#include "Imaging/HeifLibrary.h"

#include <QByteArrayView>

#include <array>

namespace quorin {

namespace {

// The module (see HeifLibrary.h), loaded with the first HEIF image and kept.
// Nothing, said once, when it does not load.
const HeifFunctions *heifFunctions()
{
    static const HeifFunctions *const loaded = []() -> const HeifFunctions * {
        QString error;
        using Get = const HeifFunctions *(*)();
        if (const auto get = reinterpret_cast<Get>(moduleFunction(QLatin1String(heifModuleFileName),
                                                                  QStringLiteral(QUORIN_HEIF_MODULE_BUILD_PATH),
                                                                  heifFunctionsSymbol, error)))
            return get();
        qCWarning(lcImageEnrichment).noquote() << "HEIF images unavailable:" << error;
        return nullptr;
    }();
    return loaded;
}

// The brands of HEIF files, HEIC and AVIF, still images and sequences.
constexpr std::array<QByteArrayView, 12> heifBrands{"heic", "heix", "heim", "heis", "hevc", "hevx",
                                                    "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

bool isHeifBrand(QByteArrayView brand)
{
    return std::find(heifBrands.begin(), heifBrands.end(), brand) != heifBrands.end();
}

} // namespace

bool HeifCodec::looksLikeHeif(const QByteArray &bytes)
{
    // An "ftyp" box first: its size, the type, the major brand, a version,
    // then compatible brands to the box's end. Read here, without libheif:
    // every image decoded asks.
    if (bytes.size() < 12 || QByteArrayView(bytes).sliced(4, 4) != "ftyp")
        return false;
    const auto byte = [&](int i) { return quint32(quint8(bytes.at(i))); };
    const qsizetype boxSize =
        qMin<qsizetype>(qsizetype(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)), bytes.size());
    if (isHeifBrand(QByteArrayView(bytes).sliced(8, 4)))
        return true;
    for (qsizetype at = 16; at + 4 <= boxSize && at + 4 <= 64; at += 4) {
        if (isHeifBrand(QByteArrayView(bytes).sliced(at, 4)))
            return true;
    }
    return false;
}

std::optional<QSize> HeifCodec::displayedSize(const QByteArray &bytes)
{
    if (!looksLikeHeif(bytes))
        return std::nullopt;
    const HeifFunctions *functions = heifFunctions();
    return functions ? functions->displayedSize(bytes) : std::nullopt;
}

std::optional<QImage> HeifCodec::decode(const QByteArray &bytes, qint64 maxPixels)
{
    if (!looksLikeHeif(bytes))
        return std::nullopt;
    const HeifFunctions *functions = heifFunctions();
    return functions ? functions->decode(bytes, maxPixels) : std::nullopt;
}

std::optional<QByteArray> HeifCodec::encode(const QImage &image, int quality)
{
    const HeifFunctions *functions = heifFunctions();
    return functions ? functions->encode(image, quality) : std::nullopt;
}

} // namespace quorin
