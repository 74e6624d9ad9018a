#include "ClientsLive/Images/OCRClientLive.h"
#include "ClientsLive/Images/ThumbnailClientLive.h"
#include "Imaging/DarkRegionInversion.h"
#include "Imaging/ImageEncoder.h"
#include "OCRHelper/TextRecognizer.h"
#include "PhotoLike.h"
#include "support/ImageFixtures.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

namespace {

using namespace quorin;

QByteArray encodedAs(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// A 1920 x 1080 screenshot-like page: three columns of 13-pixel text.
QImage screenshot()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    const QStringList words = QStringLiteral("Invoice number total amount due Quorin keeps every copy search pinboard "
                                             "thumbnail recognised text clipboard manager history")
                                  .split(QLatin1Char(' '));
    int word = 0;
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 30; ++row) {
            QStringList line;
            for (int i = 0; i < 5; ++i)
                line << words.at(word++ % words.size());
            painter.drawText(40 + column * 620, 40 + row * 32, line.join(QLatin1Char(' ')));
        }
    }
    return image;
}

void BM_Thumbnail12Megapixel(benchmark::State &state, const char *format)
{
    const QByteArray photo = encodedAs(photoLike(), format);
    const ThumbnailClient thumbnails = liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER), SystemClock::shared());
    for (auto _ : state)
        benchmark::DoNotOptimize(thumbnails.makeThumbnail(photo, 600, CancellationToken()));
    state.SetLabel(QStringLiteral("%1 KiB source").arg(photo.size() / 1024).toStdString());
}
BENCHMARK_CAPTURE(BM_Thumbnail12Megapixel, jpeg, "jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Thumbnail12Megapixel, png, "png")->Unit(benchmark::kMillisecond);

void BM_HeicEncode1280(benchmark::State &state)
{
    const QImage image = photoLike().scaled(1280, 960);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageEncoder::heic(image, 85));
}
BENCHMARK(BM_HeicEncode1280)->Unit(benchmark::kMillisecond);

// Two lines of the screenshot: where the helper's start and the model's
// loading weigh most.
QImage textLines()
{
    return screenshot().copy(0, 0, 600, 90);
}

// Through the live client, with its helper already running and its model
// loaded.
void BM_Recognize(benchmark::State &state, QImage (*image)())
{
    const QByteArray encoded = encodedAs(image(), "png");
    const OCRClient ocr = liveOCRClient(QStringLiteral(QUORIN_OCR_HELPER));
    ocr.recognizeText(encoded, CancellationToken()); // starts the helper
    for (auto _ : state)
        benchmark::DoNotOptimize(ocr.recognizeText(encoded, CancellationToken()));
}
BENCHMARK_CAPTURE(BM_Recognize, lines, textLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Recognize, screenshot, screenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first image of a client: the helper's start and the model's loading.
void BM_RecognizeFirstImage(benchmark::State &state)
{
    const QByteArray encoded = encodedAs(textLines(), "png");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            liveOCRClient(QStringLiteral(QUORIN_OCR_HELPER)).recognizeText(encoded, CancellationToken()));
}
BENCHMARK(BM_RecognizeFirstImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same in this process with the model already loaded: the difference to
// BM_Recognize is the cost of the trip through the helper.
void BM_RecognizeInProcess(benchmark::State &state, QImage (*image)())
{
    const QByteArray encoded = encodedAs(image(), "png");
    TextRecognizer recognizer;
    recognizer.recognize(encoded); // the model's loading is not part of a recognition
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.recognize(encoded));
}
// A chart's page: a white heading on a blue band over black lines.
QImage chart()
{
    return testing::chartPage(QColor(0x44, 0x72, 0xc4));
}

// The screenshot in a dark theme: light text on a dark page throughout.
QImage darkScreenshot()
{
    QImage image = screenshot();
    image.invertPixels();
    return image;
}

BENCHMARK_CAPTURE(BM_RecognizeInProcess, lines, textLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecognizeInProcess, screenshot, screenshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecognizeInProcess, chart, chart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecognizeInProcess, dark_screenshot, darkScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preparation alone, on a plain page (left as it is) and on a dark one
// (every letter turned).
void BM_DarkRegionInversion(benchmark::State &state, QImage (*image)())
{
    const QImage grey = image().convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(withDarkRegionsInverted(grey));
}
BENCHMARK_CAPTURE(BM_DarkRegionInversion, screenshot, screenshot)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DarkRegionInversion, dark_screenshot, darkScreenshot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the rendered screenshot
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
