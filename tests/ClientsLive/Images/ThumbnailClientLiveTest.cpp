/*
 * Runs the live thumbnail client end to end against a real or scripted helper process. Each result
 * must be a JPEG whose longer side fits the bound, with EXIF rotation applied and decoding kept
 * out of this process. Unreadable input and bad replies must give nothing. FakeHelper scripts
 * record each start and misbehave only on their first run, using a marker file in the helper's
 * folder, then fall through to the real helper. That lets a test see a failed helper replaced by a
 * new one. A ManualClock lets the time limit pass without waiting.
 */
#include "ClientsLive/Images/ThumbnailClientLive.h"

#include "ClientsLive/Images/FakeImageHelper.h"
#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "Imaging/ImageDecoder.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorin {
namespace {

using testing::encoded;
using testing::FakeHelper;
using testing::gone;
using testing::halves;
using testing::LogCapture;
using testing::realHelper;
using testing::recordStart;
using testing::starts;

TEST(ThumbnailClientLive, JpegWithTheLongerSideAtMostTheBoundAndNeverEnlarged)
{
    const ThumbnailClient client =
        liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER), std::make_shared<ManualClock>());
    struct Case {
        QByteArray source;
        int bound;
        QSize size;
    };
    // The EXIF tag written with value 6 makes the stored 1200 x 900 pixels display as 900 x 1200,
    // which is why the expected size below is 450 x 600 and not 600 x 450.
    const QByteArray turned = testing::withExif(encoded(halves(QSize(1200, 900)), "jpeg", 90), 6);
    // Scaling keeps the displayed aspect ratio. 1200 x 900 at 600 gives 600 x 450. 300 x 200
    // already fits and is not enlarged. 601 x 3 gives 600 x 3, because 3 * 600 / 601 is about
    // 2.995. 40 x 30 at bound 1 gives 1 x 1, so the shorter side never drops to 0. PNG, TIFF and
    // WebP sources all come out as JPEG.
    const Case cases[] = {
        {encoded(halves(QSize(1200, 900)), "png"), 600, {600, 450}},
        {turned, 600, {450, 600}},
        {encoded(halves(QSize(300, 200)), "png"), 600, {300, 200}},
        {encoded(halves(QSize(601, 3)), "tiff"), 600, {600, 3}},
        {encoded(halves(QSize(40, 30)), "webp"), 1, {1, 1}},
    };
    for (const Case &c : cases) {
        const auto thumbnail = client.makeThumbnail(c.source, c.bound, CancellationToken());
        ASSERT_TRUE(thumbnail);
        // The leading bytes show the output is a JPEG whatever format went in.
        EXPECT_TRUE(thumbnail->startsWith(QByteArray("\xff\xd8\xff", 3)));
        EXPECT_EQ(ImageDecoder::displayedSize(*thumbnail), c.size);
    }

    // The rotated photograph comes out upright: red (stored on top) on the right.
    const auto upright = ImageDecoder::decode(*client.makeThumbnail(turned, 600, CancellationToken()));
    // The result is 450 wide, so x 440 is near its right edge and x 10 near its left; roughly
    // allows for JPEG loss in the colours.
    EXPECT_TRUE(testing::roughly(upright->pixelColor(440, 300), Qt::red));
    EXPECT_TRUE(testing::roughly(upright->pixelColor(10, 300), Qt::blue));
}

// A 12-megapixel picture takes 48 MB decoded; it is decoded in the helper.
TEST(ThumbnailClientLive, TheDecodedPictureNeverTakesThisProcesssMemory)
{
    const ThumbnailClient client =
        liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER), std::make_shared<ManualClock>());
    // 4000 x 3000 is 12 million pixels, 48 MB at four bytes a pixel, far above the 8 * 1024 KiB of
    // growth allowed below, so the picture cannot have been decoded here.
    const QByteArray png = encoded(halves(QSize(4000, 3000)), "png");
    const long before = testing::peakResidentKiB();
    const auto thumbnail = client.makeThumbnail(png, 600, CancellationToken());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(ImageDecoder::displayedSize(*thumbnail), QSize(600, 450));
    EXPECT_LT(testing::peakResidentKiB() - before, 8 * 1024);
}

TEST(ThumbnailClientLive, NothingForWhatCannotBeRead)
{
    const ThumbnailClient client =
        liveThumbnailClient(QStringLiteral(QUORIN_OCR_HELPER), std::make_shared<ManualClock>());
    const long before = testing::peakResidentKiB();
    // The header claims 100000 x 100000 pixels; it must be refused from the header alone, keeping
    // growth under 64 MiB, rather than after allocating the picture.
    EXPECT_EQ(client.makeThumbnail(testing::pngAnnouncing(100000, 100000), 600, CancellationToken()), std::nullopt);
    EXPECT_LT(testing::peakResidentKiB() - before, 64 * 1024);
    const QByteArray png = encoded(halves(QSize(40, 30)), "png");
    EXPECT_EQ(client.makeThumbnail(QByteArray("not an image"), 600, CancellationToken()), std::nullopt);
    // A valid PNG cut to its first 30 bytes gives nothing rather than a partial picture.
    EXPECT_EQ(client.makeThumbnail(png.left(30), 600, CancellationToken()), std::nullopt);
    // A bound of 0 leaves no size to scale to, so nothing comes back.
    EXPECT_EQ(client.makeThumbnail(png, 0, CancellationToken()), std::nullopt);

    // Bytes that cannot be read whole (the item went while they were sent)
    // end that helper; the next image gets a new one.
    const LogCapture log(lcImageEnrichment());
    // A source of the PNG's length whose every read fails, so the request can never be sent whole.
    const ByteSource failing(png.size(), [](qint64, char *, qint64) { return false; });
    EXPECT_EQ(client.makeThumbnail(failing, 600, CancellationToken()), std::nullopt);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().endsWith(QStringLiteral("its request could not be read")))
        << log.messages().first().toStdString();
    // Succeeding here shows a new helper was started after the failed read ended the previous one.
    EXPECT_TRUE(client.makeThumbnail(png, 600, CancellationToken()));
}

// A helper that hangs (a decoder caught in a loop, a stopped process) is
// killed when the time limit passes or the token is cancelled; the next image
// gets a new helper.
TEST(ThumbnailClientLive, AHelperThatHangsIsKilledAtTheTimeLimitOrWhenCancelled)
{
    const QByteArray png = encoded(halves(QSize(40, 30)), "png");
    for (const bool cancelling : {false, true}) {
        SCOPED_TRACE(cancelling ? "cancelled" : "time limit");
        // The script records its start; on the first run only it creates the hung marker and stops
        // itself with SIGSTOP, so it neither answers nor exits; later runs go on to the real
        // helper.
        const FakeHelper helper(recordStart + "\n"
                                + R"(if [ ! -e "$dir/hung" ]; then : > "$dir/hung"; kill -STOP $$; fi)" + "\n"
                                + realHelper);
        const auto clock = std::make_shared<ManualClock>();
        const ThumbnailClient client = liveThumbnailClient(helper.path(), clock);
        const CancellationToken cancel;
        const LogCapture log(lcImageEnrichment());
        // Starting from a non-null value shows the worker's call really returned nullopt, rather
        // than the assignment never having run.
        std::optional<QByteArray> thumbnail = QByteArray("not returned");
        std::thread worker([&] { thumbnail = client.makeThumbnail(png, 600, cancel); });
        // Polls for the marker so the cancel or the clock advance happens only once the helper is
        // stopped and the request is waiting on it.
        while (!QFile::exists(helper.file("hung")))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (cancelling) {
            cancel.cancel();
        } else {
            // Advancing the manual clock by exactly the limit is enough for the client to kill the
            // helper; the logged message shows that limit as 60 s.
            clock->advance(thumbnailTimeLimit);
        }
        worker.join();
        EXPECT_EQ(thumbnail, std::nullopt);
        ASSERT_EQ(starts(helper).size(), 1);
        // The first recorded helper no longer runs: the client killed the stopped process instead
        // of leaving it behind.
        EXPECT_TRUE(gone(starts(helper).first()));
        if (cancelling) {
            // A cancel comes from the caller, so it is not logged; only the time limit is reported
            // as a failure.
            EXPECT_EQ(log.messages(), QStringList());
        } else {
            ASSERT_EQ(log.messages().size(), 1);
            EXPECT_EQ(log.messages().first(),
                      QStringLiteral("Thumbnail failed: %1 gave no reply within 60 s").arg(helper.path()));
        }

        // A second start and a normal 40 x 30 result show that the killed helper was replaced, not
        // reused.
        const auto next = client.makeThumbnail(png, 600, CancellationToken());
        ASSERT_TRUE(next);
        EXPECT_EQ(ImageDecoder::displayedSize(*next), QSize(40, 30));
        EXPECT_EQ(starts(helper).size(), 2);
    }
}

// A helper's reply is kept only when it is what was asked for; anything else
// replaces the helper.
TEST(ThumbnailClientLive, OnlyAJpegWithinTheAskedSizeIsTaken)
{
    const QByteArray png = encoded(halves(QSize(40, 30)), "png");
    const QByteArray large = encoded(halves(QSize(700, 20)), "jpeg", 90);
    // Each reply is refused. Besides non-images, PNGs and oversized JPEGs, a header announcing
    // 10000 x 10000 is rejected without decoding. A valid 40 x 30 JPEG followed by two MiB of
    // zeros (2 << 20 bytes) is refused for its length.
    const struct {
        const char *name;
        QByteArray reply;
    } cases[] = {
        {"not an image", "not an image"},
        {"a PNG", png},
        {"a JPEG larger than asked", large},
        {"a JPEG header announcing 10000 x 10000", testing::jpegAnnouncing(10000, 10000)},
        {"too many bytes", encoded(halves(QSize(40, 30)), "jpeg", 90) + QByteArray(2 << 20, '\0')},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // On its first run the script reads the request line and skips the png.size() bytes of
        // image data. It then writes a line with the reply's length, followed by the reply file.
        // After that it sleeps instead of exiting, so the client must end the process itself.
        // Later runs go to the real helper.
        const FakeHelper helper(recordStart + "\nif [ ! -e \"$dir/replied\" ]; then : > \"$dir/replied\"; "
                                + "read request; head -c " + QByteArray::number(png.size()) + " > /dev/null; "
                                + "printf '0 " + QByteArray::number(each.reply.size()) + "\\n'; cat \"$dir/reply\"; "
                                + "exec sleep 300; fi\n" + realHelper);
        QFile file(helper.file("reply"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(each.reply);
        file.close();
        const ThumbnailClient client = liveThumbnailClient(helper.path(), std::make_shared<ManualClock>());
        {
            const LogCapture log(lcImageEnrichment());
            EXPECT_EQ(client.makeThumbnail(png, 600, CancellationToken()), std::nullopt);
            ASSERT_EQ(log.messages().size(), 1);
            EXPECT_EQ(
                log.messages().first(),
                QStringLiteral("Thumbnail failed: %1 wrote %2 bytes that are no JPEG of at most 600 pixels a side")
                    .arg(helper.path())
                    .arg(each.reply.size()));
        }
        EXPECT_TRUE(client.makeThumbnail(png, 600, CancellationToken()));
        ASSERT_EQ(starts(helper).size(), 2);
        // The rejected helper is killed even though it was still alive and sleeping.
        EXPECT_TRUE(gone(starts(helper).first()));
    }
}

} // namespace
} // namespace quorin
