/*
 * Flattens a possibly translucent image by painting it, with QPainter's default source-over
 * blending, onto a white-filled RGB32 buffer of the same size, then carrying over its colour
 * space.
 */
#include "Imaging/OnWhite.h"

#include <QColorSpace>
#include <QPainter>

namespace quorin {

QImage onWhite(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    flat.setColorSpace(image.colorSpace());
    return flat;
}

} // namespace quorin
