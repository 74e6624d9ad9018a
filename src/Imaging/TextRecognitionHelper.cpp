#include "Imaging/TextRecognitionHelper.h"

#include "Imaging/ImageDecoder.h"
#include "Imaging/TextRecognizer.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <unistd.h>

namespace quorin::TextRecognitionHelper {

namespace {

bool readToEnd(int fd, QByteArray &bytes)
{
    constexpr qsizetype chunk = qsizetype(1) << 20;
    for (;;) {
        const qsizetype start = bytes.size();
        bytes.resize(start + chunk);
        const ssize_t count = ::read(fd, bytes.data() + start, size_t(chunk));
        bytes.resize(start + qMax<qsizetype>(count, 0));
        if (count == 0)
            return true;
        if (count < 0 && errno != EINTR)
            return false;
    }
}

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

int serve(int input, int output)
{
    QByteArray image;
    if (!readToEnd(input, image))
        return failed;
    // Bytes that are no image need no engine (its start is most of the cost
    // of a small image).
    const std::optional<QImage> decoded = ImageDecoder::decode(image);
    if (!decoded)
        return done;
    TextRecognizer recognizer;
    if (!recognizer.isAvailable())
        return unavailable;
    const std::optional<QString> text = recognizer.recognize(*decoded);
    if (text && !writeAll(output, text->toUtf8()))
        return failed;
    return done;
}

} // namespace quorin::TextRecognitionHelper
