/*
 * Builds and parses the ASCII header lines of the helper's pipe protocol: the parent writes
 * request headers and reads replies with parseReply, and the helper parses requests and writes
 * reply(). Every number in a header goes through headerNumber, and each parser checks its bounds
 * before any body is read.
 */
#include "Imaging/TextRecognitionHelper.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorin::TextRecognitionHelper {

std::optional<qsizetype> headerNumber(QByteArrayView digits)
{
    // At most 12 digits keeps the value below 10^12, so the loop cannot overflow a 64-bit
    // qsizetype; leading zeros pass ("007" is 7), signs and spaces do not.
    if (digits.isEmpty() || digits.size() > 12)
        return std::nullopt;
    qsizetype value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

QByteArray requestHeader(qsizetype imageBytes)
{
    return QByteArray::number(imageBytes) + '\n';
}

QByteArray thumbnailRequestHeader(qsizetype imageBytes, int maxPixelSize)
{
    return "thumbnail " + QByteArray::number(maxPixelSize) + ' ' + QByteArray::number(imageBytes) + '\n';
}

std::optional<Request> parseRequestHeader(QByteArrayView header)
{
    static constexpr QByteArrayView thumbnail("thumbnail ");
    // Any other header must be a bare length: "5000" asks for the text of 5000 bytes.
    if (!header.startsWith(thumbnail)) {
        const std::optional<qsizetype> length = headerNumber(header);
        if (!length || *length > maxImageBytes)
            return std::nullopt;
        return Request{Request::Kind::text, 0, *length};
    }
    const QByteArrayView rest = header.sliced(thumbnail.size());
    const qsizetype space = rest.indexOf(' ');
    // For "thumbnail 256 5000", rest is "256 5000", space is 3, the size 256 and the length 5000;
    // a second space leaves a space in the length, which headerNumber refuses.
    const std::optional<qsizetype> size = space < 0 ? std::nullopt : headerNumber(rest.first(space));
    const std::optional<qsizetype> length = space < 0 ? std::nullopt : headerNumber(rest.sliced(space + 1));
    if (!size || *size < 1 || *size > maxThumbnailSize || !length || *length > maxImageBytes)
        return std::nullopt;
    return Request{Request::Kind::thumbnail, int(*size), *length};
}

QByteArray reply(Status status, const QByteArray &text)
{
    return QByteArray::number(int(status)) + ' ' + QByteArray::number(text.size()) + '\n' + text;
}

Reply parseReply(const QByteArray &bytes)
{
    Reply reply;
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0) {
        // A buffer shorter than maxHeaderBytes may still be receiving its header; with 32 bytes or
        // more and no line feed, no valid header can follow.
        reply.parse = bytes.size() < maxHeaderBytes ? Reply::Parse::incomplete : Reply::Parse::malformed;
        return reply;
    }
    const QByteArrayView header = QByteArrayView(bytes).first(lineEnd);
    const qsizetype space = header.indexOf(' ');
    const std::optional<qsizetype> status = space < 0 ? std::nullopt : headerNumber(header.first(space));
    const std::optional<qsizetype> length = space < 0 ? std::nullopt : headerNumber(header.sliced(space + 1));
    // Status 1 (failed) is only an exit status, so a reply carrying it is malformed.
    if (lineEnd + 1 > maxHeaderBytes || !status || !length || (*status != done && *status != unavailable)) {
        reply.parse = Reply::Parse::malformed;
        return reply;
    }
    if (*length > maxTextBytes) {
        reply.parse = Reply::Parse::tooLong;
        return reply;
    }
    const qsizetype size = lineEnd + 1 + *length;
    // The body has not all arrived, so parse stays incomplete: "0 5\nhel" needs 9 bytes and has 7.
    if (bytes.size() < size)
        return reply;
    // One request at a time: nothing may follow the reply.
    reply.parse = bytes.size() == size ? Reply::Parse::complete : Reply::Parse::malformed;
    // Status and text are filled in for a malformed trailer as well as for a complete reply.
    reply.status = Status(*status);
    reply.text = bytes.sliced(lineEnd + 1, *length);
    return reply;
}

} // namespace quorin::TextRecognitionHelper
