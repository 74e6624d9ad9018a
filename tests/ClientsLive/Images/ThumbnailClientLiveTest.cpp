#include "ClientsLive/Images/ThumbnailClientLive.h"

#include "Core/Logging.h"
#include "Imaging/ImageDecoder.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::encoded;
using testing::halves;
using testing::LogCapture;

TEST(ThumbnailClientLive, JpegWithTheLongerSideAtMostTheBoundAndNeverEnlarged)
{
    const ThumbnailClient client = liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER));
    struct Case {
        QByteArray source;
        int bound;
        QSize size;
    };
    const QByteArray turned = testing::withExif(encoded(halves(QSize(1200, 900)), "jpeg", 90), 6);
    const Case cases[] = {
        {encoded(halves(QSize(1200, 900)), "png"), 600, {600, 450}},
        {turned, 600, {450, 600}},
        {encoded(halves(QSize(300, 200)), "png"), 600, {300, 200}},
        {encoded(halves(QSize(601, 3)), "tiff"), 600, {600, 3}},
        {encoded(halves(QSize(40, 30)), "webp"), 1, {1, 1}},
    };
    for (const Case &c : cases) {
        const auto thumbnail = client.makeThumbnail(c.source, c.bound);
        ASSERT_TRUE(thumbnail);
        EXPECT_TRUE(thumbnail->startsWith(QByteArray("\xff\xd8\xff", 3)));
        EXPECT_EQ(ImageDecoder::displayedSize(*thumbnail), c.size);
    }

    // The rotated photograph comes out upright: red (stored on top) on the right.
    const auto upright = ImageDecoder::decode(*client.makeThumbnail(turned, 600));
    EXPECT_TRUE(testing::roughly(upright->pixelColor(440, 300), Qt::red));
    EXPECT_TRUE(testing::roughly(upright->pixelColor(10, 300), Qt::blue));
}

// A 12-megapixel picture takes 48 MB decoded; it is decoded in the helper.
TEST(ThumbnailClientLive, TheDecodedPictureNeverTakesThisProcesssMemory)
{
    const ThumbnailClient client = liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER));
    const QByteArray png = encoded(halves(QSize(4000, 3000)), "png");
    const long before = testing::peakResidentKiB();
    const auto thumbnail = client.makeThumbnail(png, 600);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(ImageDecoder::displayedSize(*thumbnail), QSize(600, 450));
    EXPECT_LT(testing::peakResidentKiB() - before, 8 * 1024);
}

TEST(ThumbnailClientLive, NothingForWhatCannotBeRead)
{
    const ThumbnailClient client = liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER));
    const long before = testing::peakResidentKiB();
    EXPECT_EQ(client.makeThumbnail(testing::pngAnnouncing(100000, 100000), 600), std::nullopt);
    EXPECT_LT(testing::peakResidentKiB() - before, 64 * 1024);
    const QByteArray png = encoded(halves(QSize(40, 30)), "png");
    EXPECT_EQ(client.makeThumbnail(QByteArray("not an image"), 600), std::nullopt);
    EXPECT_EQ(client.makeThumbnail(png.left(30), 600), std::nullopt);
    EXPECT_EQ(client.makeThumbnail(png, 0), std::nullopt);

    // Bytes that cannot be read whole (the item went while they were sent)
    // end that helper; the next image gets a new one.
    const LogCapture log(lcImageEnrichment());
    const ByteSource failing(png.size(), [](qint64, char *, qint64) { return false; });
    EXPECT_EQ(client.makeThumbnail(failing, 600), std::nullopt);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().endsWith(QStringLiteral("its request could not be read")))
        << log.messages().first().toStdString();
    EXPECT_TRUE(client.makeThumbnail(png, 600));
}

} // namespace
} // namespace quorin
