#include "Imaging/ImageDecoder.h"
#include "Imaging/ImageEncoder.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QProcess>

namespace quorin {
namespace {

using testing::encoded;
using testing::halves;
using testing::roughly;

TEST(ImageDecoder, ReadsDisplayedSizeOfEveryReadableFormat)
{
    const QImage image = halves(QSize(40, 30));
    for (const char *format : {"png", "jpeg", "tiff", "webp", "bmp"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = encoded(image, format);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(ImageDecoder::displayedSize(bytes), QSize(40, 30));
        const auto decoded = ImageDecoder::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), QSize(40, 30));
    }
}

TEST(ImageDecoder, AppliesExifOrientation)
{
    // Stored 40 x 30, red above blue. Orientation 6 turns it a quarter
    // clockwise for display: 30 x 40, red on the right. Orientation 3 turns
    // it half way: still 40 x 30, red below.
    const QByteArray jpeg = encoded(halves(QSize(40, 30)), "jpeg", 95);
    struct Case {
        int orientation;
        QSize size;
        QPoint redAt, blueAt;
    };
    for (const Case &c : {Case{1, {40, 30}, {20, 3}, {20, 26}}, Case{6, {30, 40}, {26, 20}, {3, 20}},
                          Case{3, {40, 30}, {20, 26}, {20, 3}}, Case{8, {30, 40}, {3, 20}, {26, 20}}}) {
        SCOPED_TRACE(c.orientation);
        const QByteArray bytes = testing::withExif(jpeg, c.orientation);
        EXPECT_EQ(ImageDecoder::displayedSize(bytes), c.size);
        const auto image = ImageDecoder::decode(bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size);
        EXPECT_TRUE(roughly(image->pixelColor(c.redAt), Qt::red));
        EXPECT_TRUE(roughly(image->pixelColor(c.blueAt), Qt::blue));
    }
}

TEST(ImageDecoder, DecodesAtReducedSizeUprightAndNeverEnlarges)
{
    const QByteArray turned = testing::withExif(encoded(halves(QSize(400, 300)), "jpeg", 90), 6);
    const auto reduced = ImageDecoder::decode(turned, 100);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->size(), QSize(75, 100));
    EXPECT_TRUE(roughly(reduced->pixelColor(70, 50), Qt::red));
    EXPECT_TRUE(roughly(reduced->pixelColor(5, 50), Qt::blue));

    for (const char *format : {"png", "jpeg"}) {
        SCOPED_TRACE(format);
        const auto whole = ImageDecoder::decode(encoded(halves(QSize(50, 20)), format), 600);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), QSize(50, 20));
        // A very thin image keeps a side of at least one pixel.
        const auto thin = ImageDecoder::decode(encoded(halves(QSize(1000, 2)), format), 100);
        ASSERT_TRUE(thin);
        EXPECT_EQ(thin->size(), QSize(100, 1));
    }
}

TEST(ImageDecoder, FittedSizeRoundsHalfAwayFromZero)
{
    struct Case {
        QSize size;
        int bound;
        QSize fitted;
    };
    for (const Case &c :
         {Case{{4000, 3000}, 1280, {1280, 960}}, Case{{1000, 3000}, 640, {213, 640}}, Case{{5000, 2}, 640, {640, 1}},
          Case{{3, 2}, 2, {2, 1}}, Case{{1920, 1080}, 1920, {1920, 1080}}, Case{{800, 600}, 0, {800, 600}},
          Case{{0, 600}, 10, {0, 600}}}) {
        EXPECT_EQ(ImageDecoder::fittedSize(c.size, c.bound), c.fitted) << c.size.width() << "x" << c.size.height();
    }
}

TEST(ImageDecoder, RefusesDecompressionBombsFromTheHeader)
{
    // Tiny files announcing 10 and 4 gigapixels: measured from the header,
    // refused before any pixel buffer is allocated.
    const long before = testing::peakResidentKiB();
    const std::pair<QByteArray, QSize> bombs[] = {{testing::pngAnnouncing(100000, 100000), {100000, 100000}},
                                                  {testing::jpegAnnouncing(65500, 65500), {65500, 65500}}};
    for (const auto &[bomb, announced] : bombs) {
        ASSERT_LT(bomb.size(), 1024);
        EXPECT_EQ(ImageDecoder::displayedSize(bomb), announced);
        EXPECT_FALSE(ImageDecoder::decode(bomb));
        EXPECT_FALSE(ImageDecoder::decode(bomb, 600));
    }
    EXPECT_LT(testing::peakResidentKiB() - before, 64 * 1024);
}

TEST(ImageDecoder, RefusesBytesThatAreNoImage)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("plain text, not a picture"), QByteArray(4096, '\0'),
                                    QByteArray("\x89PNG\r\n\x1a\n", 8), QByteArray("\xff\xd8\xff", 3)}) {
        EXPECT_FALSE(ImageDecoder::displayedSize(bytes));
        EXPECT_FALSE(ImageDecoder::decode(bytes));
    }
}

TEST(ImageDecoder, RefusesSvgDocumentsPlainAndCompressed)
{
    // Qt's SVG plugin is installed (the symbolic icons need its package), so
    // a reader would render these if the decoder let it.
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"));
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)"
                           R"(<rect width="40" height="30" fill="red"/></svg>)";
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    gzip.write(svg);
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished());
    const QByteArray svgz = gzip.readAllStandardOutput();
    ASSERT_TRUE(svgz.startsWith("\x1f\x8b"));
    for (const QByteArray &bytes : {svg, svgz}) {
        EXPECT_FALSE(ImageDecoder::displayedSize(bytes));
        EXPECT_FALSE(ImageDecoder::decode(bytes));
    }
}

TEST(ImageDecoder, SurvivesEveryTruncation)
{
    // A cut file either fails or gives an image of the announced size; a cut
    // inside the header always fails.
    for (const char *format : {"png", "jpeg"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = encoded(halves(QSize(64, 48)), format);
        for (qsizetype length = 0; length < bytes.size(); length += 7) {
            const auto image = ImageDecoder::decode(bytes.left(length), 32);
            if (image) {
                EXPECT_EQ(image->size(), QSize(32, 24)) << length;
            }
        }
        EXPECT_FALSE(ImageDecoder::decode(bytes.left(20)));
    }
}

TEST(ImageDecoder, HeicRoundTripKeepsSizeOrientationAndColours)
{
    const auto heic = ImageEncoder::heic(halves(QSize(63, 41)), 90);
    ASSERT_TRUE(heic);
    EXPECT_EQ(heic->mid(4, 8), QByteArray("ftypheic"));
    EXPECT_EQ(ImageDecoder::displayedSize(*heic), QSize(63, 41));
    const auto image = ImageDecoder::decode(*heic);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(63, 41));
    EXPECT_TRUE(roughly(image->pixelColor(30, 5), Qt::red));
    EXPECT_TRUE(roughly(image->pixelColor(30, 36), Qt::blue));
    const auto reduced = ImageDecoder::decode(*heic, 21);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->size(), QSize(21, 14));
    // A HEIF file cut short is refused.
    EXPECT_FALSE(ImageDecoder::decode(heic->left(heic->size() / 2)));
}

// Whether a library whose file name contains `name` is mapped here.
bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// libheif and its codecs are a dozen large libraries: they load with the
// first HEIF image, not with the program. (Each test runs in a process of
// its own, as ctest runs them.)
TEST(ImageDecoder, HeifLibrariesLoadWithTheFirstHeifImage)
{
    EXPECT_FALSE(mapped("libheif"));
    ASSERT_TRUE(ImageDecoder::decode(encoded(halves(QSize(40, 30)), "png")));
    EXPECT_EQ(ImageDecoder::displayedSize(encoded(halves(QSize(40, 30)), "jpeg")), QSize(40, 30));
    EXPECT_FALSE(mapped("libheif"));
    const auto heic = ImageEncoder::heic(halves(QSize(40, 30)), 90);
    ASSERT_TRUE(heic);
    EXPECT_TRUE(mapped("libheif"));
    EXPECT_EQ(ImageDecoder::displayedSize(*heic), QSize(40, 30));
}

} // namespace
} // namespace quorin
