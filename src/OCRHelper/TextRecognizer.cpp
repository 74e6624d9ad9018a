#include "OCRHelper/TextRecognizer.h"

#include "Core/Logging.h"
#include "Imaging/DarkRegionInversion.h"
#include "Imaging/ImageDecoder.h"
#include "Imaging/OnWhite.h"

#include <QStringList>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <mutex>

namespace quorin {

namespace {

// Tesseract passes its source image's resolution to its layout analysis;
// without one it estimates it and says so on stderr. Screens are 70 to 100
// dots per inch, and the results barely depend on the value.
constexpr int kSourceResolution = 70;

void quietLibrariesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// Tesseract's recogniser opens OpenMP teams with a fixed number of threads.
// In the background, on a loaded machine, those teams spin and take many
// times the CPU time of one thread for the same result; with no active
// parallel level every team has a single thread. The setting belongs to the
// calling thread, so it is made before every recognition.
void runTesseractOnThisThreadOnly()
{
#ifdef _OPENMP
    omp_set_max_active_levels(0);
#endif
}

// Tesseract reads grey levels; transparent areas become white paper, so dark
// text on a transparent background stays readable. Light text on dark bands
// is turned dark on light, as Tesseract's layout analysis reads it best: left
// as it is, a heading on a coloured band loses letters and spaces.
QImage greyOnWhite(const QImage &image)
{
    const QImage grey = (image.hasAlphaChannel() ? onWhite(image) : image).convertToFormat(QImage::Format_Grayscale8);
    return grey.isNull() ? grey : withDarkRegionsInverted(grey);
}

} // namespace

TextRecognizer::TextRecognizer() = default;

TextRecognizer::~TextRecognizer()
{
    if (engine_)
        engine_->End();
}

bool TextRecognizer::start()
{
    if (engine_)
        return true;
    if (startFailed_)
        return false;
    quietLibrariesOnce();
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's own messages go to debug_file; it must be set before Init
    // to silence what Init itself prints.
    engine->SetVariable("debug_file", "/dev/null");
    if (engine->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        startFailed_ = true;
        qCWarning(lcImageEnrichment) << "Text recognition unavailable: Tesseract's English data could not be loaded";
        return false;
    }
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    engine_ = std::move(engine);
    return true;
}

bool TextRecognizer::isAvailable()
{
    return start();
}

namespace {

bool askCancelled(void *cancelled, int /*words*/)
{
    return (*static_cast<const TextRecognizer::Cancelled *>(cancelled))();
}

} // namespace

std::optional<QString> TextRecognizer::recognize(const QImage &image, const Cancelled &cancelled)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1 || (cancelled && cancelled()))
        return std::nullopt;
    runTesseractOnThisThreadOnly();
    if (!start())
        return std::nullopt;
    const QImage grey = greyOnWhite(image);
    if (grey.isNull())
        return std::nullopt;

    engine_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    engine_->SetSourceResolution(kSourceResolution);
    tesseract::ETEXT_DESC monitor;
    if (cancelled) {
        monitor.cancel = askCancelled;
        monitor.cancel_this = const_cast<Cancelled *>(&cancelled);
    }
    QStringList lines;
    // A cancelled recognition may still report success with the words it
    // reached: what it found is dropped.
    if (engine_->Recognize(cancelled ? &monitor : nullptr) == 0 && !(cancelled && cancelled())) {
        const std::unique_ptr<tesseract::ResultIterator> iterator(engine_->GetIterator());
        if (iterator && !iterator->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                if (!line.isEmpty())
                    lines.append(line);
            } while (iterator->Next(tesseract::RIL_TEXTLINE));
        }
    }
    // Forget the image and the results; the model stays loaded.
    engine_->Clear();
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> TextRecognizer::recognize(const QByteArray &encodedImage, const Cancelled &cancelled)
{
    const auto image = ImageDecoder::decode(encodedImage);
    if (!image)
        return std::nullopt;
    return recognize(*image, cancelled);
}

} // namespace quorin
