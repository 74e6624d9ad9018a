/*
 * Drives the text recognition helper's serve loop through real pipes and checks the reply bytes it
 * writes and the status it ends with. A request is a length header followed by image bytes, or a
 * thumbnail header that also carries a size bound. Requests are answered in order, each with a
 * reply built by reply(status, bytes). An image that cannot be decoded still gets a done reply
 * with no text. A request that cannot be read stops the loop with failed, after the earlier
 * replies are written.
 */
#include "Imaging/TextRecognitionHelper.h"
#include "OCRHelper/TextRecognitionServer.h"

#include "Core/FileDescriptor.h"
#include "Imaging/ImageEncoder.h"
#include "Imaging/ImageThumbnail.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorin {
namespace {

using namespace TextRecognitionHelper;

struct Served {
    int status = -1;
    QByteArray replies;
};

// serve() over pipes: all of `requests`, then the end of the input.
Served served(const QByteArray &requests)
{
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    FileDescriptor inRead(in[0]);
    FileDescriptor inWrite(in[1]);
    FileDescriptor outRead(out[0]);
    FileDescriptor outWrite(out[1]);
    // All requests are written before serve() reads any, with no other reader, so they must fit
    // the pipe's buffer or the write would block forever.
    EXPECT_LT(requests.size(), 60'000); // fits the pipe
    EXPECT_EQ(::write(inWrite.get(), requests.constData(), size_t(requests.size())), requests.size());
    // Closing the write end here is what lets serve() see the end of its input and return.
    inWrite.reset();
    Served result;
    result.status = serve(inRead.get(), outWrite.get());
    // Closing the last write end makes read() return 0 once the replies are drained, ending the
    // loop below; left open, read() would block.
    outWrite.reset();
    char buffer[4096];
    for (ssize_t count; (count = ::read(outRead.get(), buffer, sizeof buffer)) > 0;)
        result.replies.append(buffer, count);
    return result;
}

QByteArray request(const QByteArray &image)
{
    // The header carries the byte count of the image that follows, e.g. request("no image") is
    // requestHeader(8) followed by those 8 bytes.
    return requestHeader(image.size()) + image;
}

TEST(TextRecognitionHelper, RepliesToRequestAfterRequestUntilTheInputEnds)
{
    const QByteArray image =
        ImageEncoder::png(testing::renderedText(QStringLiteral("Quorin"), QSize(300, 80), 28)).value();
    // "no image" cannot be decoded and the last request has no bytes, yet both are answered with
    // done and empty text rather than ending the loop.
    const Served result = served(request("no image") + request(image) + request({}));
    EXPECT_EQ(result.status, done);
    EXPECT_EQ(result.replies, reply(done, {}) + reply(done, "Quorin") + reply(done, {}));
    EXPECT_EQ(served({}).status, done);
}

// Thumbnails need no engine; text and thumbnail requests come in any order.
TEST(TextRecognitionHelper, MakesThumbnailsBetweenRecognitions)
{
    const QByteArray image = ImageEncoder::png(testing::halves(QSize(300, 200))).value();
    const QByteArray text =
        ImageEncoder::png(testing::renderedText(QStringLiteral("Quorin"), QSize(300, 80), 28)).value();
    // thumbnailRequestHeader(8, 150) is followed by the 8 bytes of "no image", so the last request
    // is whole but cannot be decoded.
    const Served result = served(thumbnailRequestHeader(image.size(), 150) + image + request(text)
                                 + thumbnailRequestHeader(8, 150) + "no image");
    EXPECT_EQ(result.status, done);
    const QByteArray expected = ImageThumbnail::jpeg(image, 150).value();
    EXPECT_EQ(result.replies, reply(done, expected) + reply(done, "Quorin") + reply(done, {}));
    // A 300 by 200 image bounded by 150 keeps its aspect ratio and becomes 150 by 100.
    EXPECT_EQ(ImageDecoder::displayedSize(expected), QSize(150, 100));
}

TEST(TextRecognitionHelper, ARequestItCannotReadEndsIt)
{
    const struct {
        const char *name;
        QByteArray input;
    } cases[] = {
        {"not a length", "12a\nimage"},
        {"signed", "+5\nimage"},
        {"no length", "\nimage"},
        {"header too long", QByteArray(40, '1') + "\n"},
        {"header without its end", "12"},
        {"over the bound", requestHeader(maxImageBytes + 1)},
        {"the image cut short", "10\nimage"},
        {"a thumbnail without its size", "thumbnail 5\nimage"},
        {"a thumbnail of no size", "thumbnail 0 5\nimage"},
        {"a thumbnail over the size bound", thumbnailRequestHeader(5, maxThumbnailSize + 1) + "image"},
        {"an unknown request", "outline 5 5\nimage"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // What came before is still answered.
        const Served result = served(request("no image") + each.input);
        EXPECT_EQ(result.status, failed);
        EXPECT_EQ(result.replies, reply(done, {}));
    }
}

TEST(TextRecognitionHelper, ReadsRepliesAsTheyComeAndRefusesWhatIsNotOne)
{
    using Parse = Reply::Parse;
    const struct {
        QByteArray bytes;
        Parse parse;
    } cases[] = {
        {"", Parse::incomplete},
        {"0 5\nQuor", Parse::incomplete},
        {"0 5\nQuorin", Parse::malformed}, // a byte after the reply
        {"0 512", Parse::incomplete},
        {QByteArray(40, '0'), Parse::malformed},
        {"1 0\n", Parse::malformed}, // not a status of a reply
        {"0 -1\n", Parse::malformed},
        {"0 16777217\n", Parse::tooLong},
        {"0 16777216\n", Parse::incomplete},
    };
    // incomplete means more bytes may still complete a reply, while malformed and tooLong mean the
    // buffer can never become one; a length of 16777216 still waits for its bytes, but 16777217 is
    // refused.
    for (const auto &each : cases) {
        SCOPED_TRACE(each.bytes.toStdString());
        EXPECT_EQ(parseReply(each.bytes).parse, each.parse);
    }
    const Reply whole = parseReply(reply(unavailable, {}));
    EXPECT_EQ(whole.parse, Parse::complete);
    EXPECT_EQ(whole.status, unavailable);
    EXPECT_EQ(parseReply(reply(done, "Quorin")).text, QByteArray("Quorin"));
}

} // namespace
} // namespace quorin
