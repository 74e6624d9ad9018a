/*
 * Runs the helper's request loop. A buffered reader splits the input into a header line and the
 * image bytes it announces, serve() makes a thumbnail or recognises text for each, and writeAll
 * sends the reply before the next request is read. The loop returns done at a clean end of input,
 * failed on a bad request, a short image or a failed write, and unavailable when an image needs
 * the engine and it cannot start.
 */
#include "OCRHelper/TextRecognitionServer.h"

#include "Imaging/ImageThumbnail.h"
#include "Imaging/TextRecognitionHelper.h"
#include "OCRHelper/TextRecognizer.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace quorin::TextRecognitionHelper {

namespace {

// The requests on the helper's input, read through a buffer.
class Requests {
public:
    explicit Requests(int fd) : m_fd(fd) {}

    enum class Next { image, end, bad };

    // The next request and its image: `end` when the input ends before a
    // request.
    Next next(Request &request, QByteArray &image)
    {
        // The header is read byte by byte up to the line feed, which is consumed but not kept.
        // Input ending with nothing read is the normal end; ending inside a header, or reaching
        // maxHeaderBytes without a line feed, is bad.
        QByteArray header;
        for (;;) {
            if (m_start == m_end) {
                const Fill filled = fill();
                if (filled == Fill::error)
                    return Next::bad;
                if (filled == Fill::end)
                    return header.isEmpty() ? Next::end : Next::bad;
            }
            const char byte = m_buffer[m_start++];
            if (byte == '\n')
                break;
            header.append(byte);
            if (header.size() >= maxHeaderBytes)
                return Next::bad;
        }
        const std::optional<Request> parsed = parseRequestHeader(header);
        if (!parsed)
            return Next::bad;
        request = *parsed;
        // The whole image is read before the request is handled; input that ends inside it makes
        // the request bad.
        image.resize(request.imageBytes);
        return read(image.data(), request.imageBytes) ? Next::image : Next::bad;
    }

private:
    enum class Fill { some, end, error };

    // Bytes of m_buffer from m_start to m_end are read but not yet taken; fill is called only once
    // all are taken, so it may overwrite the buffer.
    Fill fill()
    {
        for (;;) {
            const ssize_t count = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return Fill::error;
            if (count == 0)
                return Fill::end;
            m_start = 0;
            m_end = count;
            return Fill::some;
        }
    }

    bool read(char *into, qsizetype count)
    {
        while (count > 0) {
            if (m_start == m_end && fill() != Fill::some)
                return false;
            const qsizetype taken = qMin(count, m_end - m_start);
            std::memcpy(into, m_buffer + m_start, size_t(taken));
            m_start += taken;
            into += taken;
            count -= taken;
        }
        return true;
    }

    int m_fd;
    char m_buffer[64 * 1024];
    qsizetype m_start = 0;
    qsizetype m_end = 0;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked, so this loops until all are sent; EINTR retries,
        // and an error or zero bytes written fails.
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace

int serve(int input, int output)
{
    Requests requests(input);
    // Loaded on the first image recognised and kept for the next ones.
    TextRecognizer recognizer;
    Request request;
    QByteArray image;
    for (;;) {
        switch (requests.next(request, image)) {
        case Requests::Next::end:
            return done;
        case Requests::Next::bad:
            return failed;
        case Requests::Next::image:
            break;
        }
        if (request.kind == Request::Kind::thumbnail) {
            const std::optional<QByteArray> thumbnail = ImageThumbnail::jpeg(image, request.maxPixelSize);
            // Dropping the request bytes here keeps one image in memory while replying. An image
            // that gives no thumbnail gets a done reply with an empty body.
            image = QByteArray();
            if (!writeAll(output, reply(done, thumbnail.value_or(QByteArray()))))
                return failed;
            continue;
        }
        // Bytes that are no image need no engine (its start is most of the
        // cost of a small image).
        const std::optional<QImage> decoded = ImageDecoder::decode(image);
        image = QByteArray();
        QByteArray text;
        if (decoded) {
            if (!recognizer.isAvailable()) {
                // The write's result is ignored because the helper exits with unavailable either
                // way.
                writeAll(output, reply(unavailable, {}));
                return unavailable;
            }
            if (const std::optional<QString> recognised = recognizer.recognize(*decoded))
                text = recognised->toUtf8();
        }
        if (!writeAll(output, reply(done, text)))
            return failed;
    }
}

} // namespace quorin::TextRecognitionHelper
