#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Small images and hand-made files for the image tests.
namespace quorin::testing {

// An image whose top half is `top` and bottom half `bottom`: after a quarter
// turn the halves end up left and right, which shows the orientation applied.
QImage halves(QSize size, QColor top = Qt::red, QColor bottom = Qt::blue);

// `text` in black DejaVu Sans of `pixelSize` pixels, centred on a white
// image of `size`: text for the recogniser to find.
QImage renderedText(const QString &text, QSize size, int pixelSize);

// A chart's page: a white heading on a coloured band, black lines below it
// on white; or the same lines light on a dark page.
QImage chartPage(const QColor &band, const QColor &page = Qt::white, const QColor &ink = Qt::black);

// `image` encoded with Qt's writer for `format` ("png", "jpeg", "tiff", ...).
QByteArray encoded(const QImage &image, const char *format, int quality = -1);

// A JPEG with an EXIF block inserted after its start marker, holding the
// orientation tag and, when not empty, an image description.
QByteArray withExif(const QByteArray &jpeg, int orientation, const QByteArray &description = {});

// A PNG whose header announces width x height pixels, with a tiny body.
QByteArray pngAnnouncing(quint32 width, quint32 height);

// `bytes` as a gzip file, for the compressed formats readers detect.
QByteArray gzipped(const QByteArray &bytes);

// A small JPEG whose frame header is patched to announce width x height.
QByteArray jpegAnnouncing(quint16 width, quint16 height);

// The colour at a point, for comparing with a tolerance (lossy codecs).
bool roughly(QColor actual, QColor expected, int tolerance = 40);

// Peak resident memory of this process, in KiB.
long peakResidentKiB();

} // namespace quorin::testing
