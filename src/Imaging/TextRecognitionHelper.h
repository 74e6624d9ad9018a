#pragma once

#include "Imaging/ImageDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace quorin {

// quorin-ocr, the program in which Quorin recognises the text of images and
// makes their thumbnails: one process that Quorin keeps running and hands
// image after image, so that a recognition can be ended at any moment (the
// process is killed, and the next image starts a new one), a fault in the
// engine or a decoder ends the helper, not Quorin, and the decoded pictures
// take the helper's memory, never Quorin's. It loads the engine once, on the
// first image it recognises. It is installed beside the `quorin` executable.
//
// Requests come on the helper's standard input and replies go to its
// standard output, one at a time, each a header line of ASCII and a body:
//
//   request: "<length>\n" and the encoded image, `length` bytes: its text
//            "thumbnail <size> <length>\n" and the encoded image: its
//            thumbnail (ImageThumbnail) with the longer side at most `size`
//   reply:   "<status> <length>\n" and the text, UTF-8, or the thumbnail's
//            JPEG, `length` bytes
//
// The body is empty for an image without text or bytes that are no image.
// The helper serves requests until its input ends; a request it cannot read
// (a wrong header, a length over maxImageBytes, input that ends early) ends it
// with the exit status `failed`.
namespace TextRecognitionHelper {

inline constexpr char programName[] = "quorin-ocr";

// Given "--parent <pid>", the helper ends when the thread that started it
// ends, and at once when its parent is not that process any more.
inline constexpr char parentOption[] = "--parent";

// The most text one reply may carry, in bytes: far more than the densest page
// a 128-megapixel image can hold.
inline constexpr qsizetype maxTextBytes = qsizetype(16) << 20;

// The largest encoded image a request may carry: as much as the decoder
// allows itself for the pixels of one image.
inline constexpr qsizetype maxImageBytes = qsizetype(ImageDecoder::allocationLimitMiB) << 20;

// The longest header line, its line feed included.
inline constexpr qsizetype maxHeaderBytes = 32;

// A reply's status, and the helper's exit status.
enum Status : int {
    done = 0,        // reply: the body is the text; exit: the input ended
    failed = 1,      // exit: a request could not be read or a reply not written; a wrong command line
    unavailable = 3, // reply and exit: the engine cannot start here (no English language data)
};

// The header line of a request for the text of an image of `imageBytes`
// bytes.
QByteArray requestHeader(qsizetype imageBytes);

// The header line of a request for the thumbnail of an image of `imageBytes`
// bytes, its longer side at most `maxPixelSize` (1 to maxThumbnailSize).
QByteArray thumbnailRequestHeader(qsizetype imageBytes, int maxPixelSize);
inline constexpr int maxThumbnailSize = 10000;

// A request's header line, without its line feed: what is asked, of how many
// bytes. Nothing for a header that is none of the above.
struct Request {
    enum class Kind { text, thumbnail };
    Kind kind = Kind::text;
    int maxPixelSize = 0;
    qsizetype imageBytes = 0;
};
std::optional<Request> parseRequestHeader(QByteArrayView header);

// A whole reply.
QByteArray reply(Status status, const QByteArray &text);

// What the bytes a helper has written so far hold.
struct Reply {
    enum class Parse {
        incomplete, // not yet all of a reply
        complete,   // one reply, and nothing after it
        malformed,  // a wrong header, an unknown status, or bytes after the reply
        tooLong,    // a header announcing more than maxTextBytes of text
    };
    Parse parse = Parse::incomplete;
    Status status = done;
    QByteArray text;
};
Reply parseReply(const QByteArray &bytes);

// A header's length or status: ASCII digits only, small enough for any
// bound here.
std::optional<qsizetype> headerNumber(QByteArrayView digits);

} // namespace TextRecognitionHelper

} // namespace quorin
