/*
 * Builds test images with QPainter and encodes them through Qt's image writer, and assembles by
 * hand byte-level files that the writer cannot produce: a JPEG carrying an EXIF block, a PNG whose
 * header claims more pixels than its data holds, a JPEG with a patched frame size, and a gzip file
 * of stored blocks. The anonymous helpers supply the CRC-32 and the fixed-width integer encodings
 * these containers need, and PNG and gzip share the same CRC. Two small utilities compare colours
 * with a tolerance and read the process's peak memory.
 */
#include "support/ImageFixtures.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <sys/resource.h>

namespace quorin::testing {

namespace {

// Bitwise CRC-32 as PNG chunks and gzip trailers use it: start with all bits set, fold each bit
// with the reflected polynomial when the low bit is set (the mask is either all ones or zero),
// then invert at the end; an empty array yields 0.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type) + data;
    // The length counts only the data, while the CRC covers the type letters plus the data, so
    // IEND with no data gets length 0 and the CRC of its four type letters.
    return bigEndian32(quint32(data.size())) + typed + bigEndian32(crc32(typed));
}

QByteArray littleEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

QImage renderedText(const QString &text, QSize size, int pixelSize)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

QImage halves(QSize size, QColor top, QColor bottom)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(bottom);
    QPainter painter(&image);
    // The top rectangle takes height / 2 rows, so an odd height of 5 gives 2 top rows and 3 bottom
    // ones.
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 2), top);
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray withExif(const QByteArray &jpeg, int orientation, const QByteArray &description)
{
    // Little-endian TIFF structure: header, one IFD with the orientation (and
    // the description), no next IFD, then the description's text.
    const quint16 entries = description.isEmpty() ? 1 : 2;
    const quint32 ifdOffset = 8;
    // The description text follows the IFD: 8 for the header, 2 for the entry count, 12 per entry
    // and 4 for the next-IFD offset; with two entries that is 8 + 2 + 24 + 4 = 38.
    const quint32 textOffset = ifdOffset + 2 + 12 * entries + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + littleEndian32(ifdOffset) + littleEndian16(entries);
    // In TIFF terms the orientation entry has type SHORT and count 1, with its value in the first
    // two bytes of the four-byte value field and the rest zero.
    tiff += littleEndian16(0x0112) + littleEndian16(3) + littleEndian32(1) + littleEndian16(quint16(orientation))
            + littleEndian16(0);
    QByteArray text;
    if (!description.isEmpty()) {
        // The ASCII count includes the terminating zero, so "Cat" is stored as 4 bytes at offset
        // 38.
        text = description + '\0';
        tiff += littleEndian16(0x010e) + littleEndian16(2) + littleEndian32(quint32(text.size()))
                + littleEndian32(textOffset);
    }
    tiff += littleEndian32(0) + text;
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker, so a
    // 300-byte payload is written as 302.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    // Inserting right after the two-byte start marker makes the EXIF block the first segment.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray pngAnnouncing(quint32 width, quint32 height)
{
    QByteArray header = bigEndian32(width) + bigEndian32(height);
    header += QByteArray("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    // A valid zlib stream of a few zero bytes: the rows it does not hold are
    // missing, as in a truncated file.
    const QByteArray body = QByteArray::fromHex("789c636080000000080001");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", body)
           + pngChunk("IEND", {});
}

QByteArray gzipped(const QByteArray &bytes)
{
    // Stored (uncompressed) deflate blocks of at most 65,535 bytes each.
    QByteArray member = QByteArray::fromHex("1f8b08000000000000ff");
    qsizetype offset = 0;
    // A do-while so that empty input still writes one final stored block of length 0.
    do {
        const qsizetype length = qMin<qsizetype>(bytes.size() - offset, 0xffff);
        // Only the block that reaches the end gets the final flag: 70,000 input bytes give blocks
        // of 65,535 and 4,465, and only the second is flagged.
        member += char(offset + length == bytes.size() ? 1 : 0);
        // A stored block carries its length and that length's one's complement, both
        // little-endian.
        member += littleEndian16(quint16(length)) + littleEndian16(quint16(~quint16(length)));
        member += bytes.mid(offset, length);
        offset += length;
    } while (offset < bytes.size());
    // The trailer holds the CRC-32 of the uncompressed bytes and their size, both little-endian.
    return member + littleEndian32(crc32(bytes)) + littleEndian32(quint32(bytes.size()));
}

QByteArray jpegAnnouncing(quint16 width, quint16 height)
{
    QByteArray jpeg = encoded(halves(QSize(16, 16)), "jpeg", 50);
    // Start of frame (baseline): marker, length (2), precision (1), height (2), width (2).
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    // If Qt's writer produced no baseline frame marker, the patch has nowhere to go and an empty
    // array is returned.
    if (frame < 0)
        return {};
    // The announced size overwrites the encoded 16x16 one, while the pixel data still holds only
    // 16x16.
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

bool roughly(QColor actual, QColor expected, int tolerance)
{
    // Alpha is ignored; red, green and blue must each lie within the tolerance on their own.
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // This is the maximum resident set size of this process as getrusage reports it; the value
    // never decreases over the process's life.
    return usage.ru_maxrss;
}

QImage chartPage(const QColor &band, const QColor &page, const QColor &ink)
{
    // The page is a fixed 640x220: the heading is centred in white bold 20 px on the 600x40 band
    // at (20, 20), and two 16 px lines in `ink` sit at baselines 110 and 160.
    QImage image(640, 220, QImage::Format_RGB32);
    image.fill(page);
    QPainter painter(&image);
    painter.fillRect(20, 20, 600, 40, band);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(20, 20, 600, 40), Qt::AlignCenter, QStringLiteral("Quarterly Sales Dashboard"));
    font.setPixelSize(16);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(30, 110, QStringLiteral("Total"));
    painter.drawText(30, 160, QStringLiteral("Revenue grew in every region"));
    return image;
}

} // namespace quorin::testing
