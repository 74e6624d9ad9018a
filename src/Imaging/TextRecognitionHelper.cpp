#include "Imaging/TextRecognitionHelper.h"

#include "Imaging/TextRecognizer.h"

#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace quorin::TextRecognitionHelper {

namespace {

// A length or status: ASCII digits only, small enough for any bound here.
std::optional<qsizetype> decimal(QByteArrayView digits)
{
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

// The requests on the helper's input, read through a buffer.
class Requests {
public:
    explicit Requests(int fd) : m_fd(fd) {}

    enum class Next { image, end, bad };

    // The next request's image: `end` when the input ends before a request.
    Next next(QByteArray &image)
    {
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
        const std::optional<qsizetype> length = decimal(header);
        if (!length || *length > maxImageBytes)
            return Next::bad;
        image.resize(*length);
        return read(image.data(), *length) ? Next::image : Next::bad;
    }

private:
    enum class Fill { some, end, error };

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

QByteArray requestHeader(qsizetype imageBytes)
{
    return QByteArray::number(imageBytes) + '\n';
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
        reply.parse = bytes.size() < maxHeaderBytes ? Reply::Parse::incomplete : Reply::Parse::malformed;
        return reply;
    }
    const QByteArrayView header = QByteArrayView(bytes).first(lineEnd);
    const qsizetype space = header.indexOf(' ');
    const std::optional<qsizetype> status = space < 0 ? std::nullopt : decimal(header.first(space));
    const std::optional<qsizetype> length = space < 0 ? std::nullopt : decimal(header.sliced(space + 1));
    if (lineEnd + 1 > maxHeaderBytes || !status || !length || (*status != done && *status != unavailable)) {
        reply.parse = Reply::Parse::malformed;
        return reply;
    }
    if (*length > maxTextBytes) {
        reply.parse = Reply::Parse::tooLong;
        return reply;
    }
    const qsizetype size = lineEnd + 1 + *length;
    if (bytes.size() < size)
        return reply;
    // One request at a time: nothing may follow the reply.
    reply.parse = bytes.size() == size ? Reply::Parse::complete : Reply::Parse::malformed;
    reply.status = Status(*status);
    reply.text = bytes.sliced(lineEnd + 1, *length);
    return reply;
}

int serve(int input, int output)
{
    Requests requests(input);
    // Loaded on the first image and kept for the next ones.
    TextRecognizer recognizer;
    QByteArray image;
    for (;;) {
        switch (requests.next(image)) {
        case Requests::Next::end:
            return done;
        case Requests::Next::bad:
            return failed;
        case Requests::Next::image:
            break;
        }
        // Bytes that are no image need no engine (its start is most of the
        // cost of a small image).
        const std::optional<QImage> decoded = ImageDecoder::decode(image);
        image = QByteArray();
        QByteArray text;
        if (decoded) {
            if (!recognizer.isAvailable()) {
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
