/*
 * Loads a file for the preview window. stat and then fstat on the opened file decide whether it is
 * a regular file, and the first sniffBytes together with the name decide its type. Images are
 * decoded to fit the box; HTML, RTF and plain text are read up to maxDocumentBytes and shown
 * formatted, or as plain text when a paragraph is too long to lay out. Anything else, and any
 * failure, is shown as a file with its icon and size. Every read goes through readUpTo, which
 * appends to the same buffer, so the sniffed bytes are reused.
 */
#include "ClientsLive/QuickLook/QuickLookContent.h"

#include "ClientsLive/QuickLook/DataUri.h"
#include "ClientsLive/QuickLook/QuickLookHtmlDocument.h"
#include "Core/FileDescriptor.h"
#include "Core/LongWord.h"
#include "Imaging/ImageDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin {

namespace {

// Enough of the file for the type's content rules.
constexpr qint64 sniffBytes = 16 * 1024;
// The longer side of an image on a page.
constexpr int maxPageImageSide = 2048;

// Appends up to `limit` bytes in all to `bytes`; false on a read error.
bool readUpTo(int fd, QByteArray &bytes, qint64 limit)
{
    // limit caps the buffer's total size, not the bytes added, so a second call with a larger
    // limit carries on where the first stopped.
    while (bytes.size() < limit) {
        const qsizetype start = bytes.size();
        // At most 1 MiB per read call.
        const qsizetype chunk = qsizetype(qMin<qint64>(limit - start, 1 << 20));
        bytes.resize(start + chunk);
        const ssize_t count = ::read(fd, bytes.data() + start, size_t(chunk));
        // An interrupted read is retried with nothing added.
        if (count < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        // Trims the buffer to what was read; on an error count is negative, so nothing is added
        // and the earlier bytes stay.
        bytes.resize(start + qMax<qsizetype>(count, 0));
        if (count < 0)
            return false;
        // End of file stops early and still succeeds, with fewer bytes than the limit.
        if (count == 0)
            break;
    }
    return true;
}

const char *specialFileType(mode_t mode)
{
    // Regular files, and any mode not tested here, give nullptr.
    if (S_ISDIR(mode))
        return "inode/directory";
    if (S_ISFIFO(mode))
        return "inode/fifo";
    if (S_ISCHR(mode))
        return "inode/chardevice";
    if (S_ISBLK(mode))
        return "inode/blockdevice";
    if (S_ISSOCK(mode))
        return "inode/socket";
    return nullptr;
}

void showAsFile(QuickLookContent &content, const QMimeType &type, std::optional<qint64> size)
{
    content.kind = QuickLookContent::Kind::file;
    content.iconName = type.iconName();
    content.genericIconName = type.genericIconName();
    content.size = size;
}

QString decodedText(const QByteArray &bytes)
{
    // A byte order mark chooses the encoding (and is dropped); otherwise
    // UTF-8, invalid bytes replaced.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

QString decodedHtml(const QByteArray &bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::Utf8);
    return decoder.decode(bytes);
}

// The image fitted into `box` (never enlarged), or nothing when the decoder
// refuses it.
std::optional<QImage> decodedImage(const QByteArray &bytes, QSize box)
{
    // The displayed size is known before decoding, so the scale can be chosen up front.
    const std::optional<QSize> size = ImageDecoder::displayedSize(bytes);
    if (!size)
        return std::nullopt;
    int maxSide = 0;
    // Example: a 4000×3000 image in a 1000×1000 box gives a scale of min(0.25, 0.333) = 0.25 and a
    // maxSide of floor(4000 × 0.25) = 1000. An image that fits, or an invalid box, leaves maxSide
    // at 0.
    if (box.isValid() && (size->width() > box.width() || size->height() > box.height())) {
        const double scale =
            qMin(double(box.width()) / double(size->width()), double(box.height()) / double(size->height()));
        // qMax keeps a very small scale from giving a side of 0.
        maxSide = qMax(1, int(std::floor(double(qMax(size->width(), size->height())) * scale)));
    }
    return ImageDecoder::decode(bytes, maxSide);
}

QHash<QString, QImage> pageImages(const QString &html)
{
    QHash<QString, QImage> images;
    // A quick check that spares parsing the page when it holds no data URI.
    if (!html.contains(QLatin1StringView("data:"), Qt::CaseInsensitive))
        return images;
    for (const QString &name : QuickLookHtmlDocument::dataImageNames(html)) {
        const std::optional<DataUri> uri = DataUri::parse(name);
        if (!uri)
            continue;
        // Images are keyed by the URI text as it stands in the page; one that fails to parse or
        // decode is left out.
        if (const std::optional<QImage> image = ImageDecoder::decode(uri->data, maxPageImageSide))
            images.insert(name, *image);
    }
    return images;
}

// Whether a view can lay each of `paragraphs` out formatted, at once and
// soon.
bool formattable(const QStringList &paragraphs)
{
    return std::ranges::none_of(paragraphs, [](const QString &paragraph) {
        // The limit applies to each paragraph; a single long paragraph, or a long word, is enough
        // to refuse formatting.
        return paragraph.size() > QuickLookContent::maxFormattedParagraph || hasLongWord(paragraph);
    });
}

void showAsText(QuickLookContent &content, QString text)
{
    content.kind = QuickLookContent::Kind::text;
    content.longWord = hasLongWord(text);
    content.text = std::move(text);
}

// The text of `paragraphs` as the text page shows it: a line each, pictures
// left out.
QString plainText(const QStringList &paragraphs)
{
    // Line separators become line feeds, and object replacement characters (the pictures) are
    // removed.
    return paragraphs.join(u'\n').replace(QChar::LineSeparator, u'\n').remove(QChar::ObjectReplacementCharacter);
}

} // namespace

QuickLookContent QuickLookContent::load(const QString &path, QSize imageBox)
{
    QuickLookContent content;
    // Cleaning drops a trailing slash so fileName finds a name; for "/" it is still empty, and the
    // cleaned path is used instead.
    const QString cleaned = QDir::cleanPath(path);
    content.name = QFileInfo(cleaned).fileName();
    if (content.name.isEmpty())
        content.name = cleaned;
    const QMimeDatabase types;
    const QByteArray nativePath = QFile::encodeName(path);

    struct stat status {};
    // stat follows symbolic links; when it fails, the type is guessed from the extension alone and
    // no size is given.
    if (::stat(nativePath.constData(), &status) != 0) {
        showAsFile(content, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension), std::nullopt);
        return content;
    }
    // Directories, FIFOs, devices and sockets are never opened.
    if (const char *special = specialFileType(status.st_mode)) {
        showAsFile(content, types.mimeTypeForName(QString::fromLatin1(special)), std::nullopt);
        return content;
    }
    // Opened without waiting (a FIFO put in the file's place meanwhile would
    // otherwise block), then checked again.
    const FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The path may change between stat and open, so the opened file is checked again. A failed
    // open, or a file that is no longer regular, is shown as a file.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // status is only trusted for the special type when the file is open; a special file gets
        // no size.
        const char *special = file.get() >= 0 ? specialFileType(status.st_mode) : nullptr;
        showAsFile(content,
                   special ? types.mimeTypeForName(QString::fromLatin1(special))
                           : types.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                   special ? std::nullopt : std::optional<qint64>(status.st_size));
        return content;
    }
    const qint64 size = status.st_size;
    QByteArray bytes;
    // A read error still shows the file, typed by its extension, with its size.
    if (!readUpTo(file.get(), bytes, sniffBytes)) {
        showAsFile(content, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension), size);
        return content;
    }
    // The type comes from the name together with the first bytes, so content can override a
    // misleading extension.
    const QMimeType type = types.mimeTypeForFileNameAndData(content.name, bytes);

    if (type.name().startsWith(QLatin1StringView("image/"))) {
        // The size from fstat is checked first; readUpTo then continues past the sniffed bytes. An
        // image that is too large or does not decode is shown as a file of its type.
        if (size <= maxImageFileBytes && readUpTo(file.get(), bytes, maxImageFileBytes)) {
            if (std::optional<QImage> image = decodedImage(bytes, imageBox)) {
                content.kind = Kind::image;
                content.image = std::move(*image);
                return content;
            }
        }
        showAsFile(content, type, size);
        return content;
    }

    // inherits also matches subtypes, so any type derived from text/plain is read as text.
    const bool html =
        type.inherits(QStringLiteral("text/html")) || type.inherits(QStringLiteral("application/xhtml+xml"));
    const bool rtf = type.inherits(QStringLiteral("application/rtf"));
    const bool text = type.inherits(QStringLiteral("text/plain"));
    if (!html && !rtf && !text) {
        showAsFile(content, type, size);
        return content;
    }
    // A longer document is cut at maxDocumentBytes rather than refused, since readUpTo stops at
    // the limit and still succeeds.
    if (!readUpTo(file.get(), bytes, maxDocumentBytes)) {
        showAsFile(content, type, size);
        return content;
    }
    if (html) {
        QString page = decodedHtml(bytes);
        // HTML whose paragraphs cannot all be laid out quickly is shown as the plain text of those
        // paragraphs.
        if (const QStringList paragraphs = QuickLookHtmlDocument::paragraphs(page); !formattable(paragraphs)) {
            showAsText(content, plainText(paragraphs));
            return content;
        }
        content.kind = Kind::html;
        content.text = std::move(page);
        // The page's data URI images, decoded once here and keyed by their URI text.
        content.images = pageImages(content.text);
    } else if (rtf) {
        RtfText document = RtfText::read(bytes);
        if (const QStringList paragraphs = document.plainText().split(u'\n'); !formattable(paragraphs)) {
            showAsText(content, plainText(paragraphs));
            return content;
        }
        content.kind = Kind::rtf;
        content.rtf = std::move(document);
    } else {
        content.kind = Kind::text;
        // A byte order mark picks the encoding; otherwise the text is read as UTF-8 with invalid
        // bytes replaced.
        content.text = decodedText(bytes);
        content.longWord = hasLongWord(content.text);
    }
    return content;
}

} // namespace quorin
