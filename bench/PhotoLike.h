#pragma once

#include <QImage>
#include <QRandomGenerator>

// A 4000 x 3000 picture with smooth gradients and sensor-like noise, so that
// it compresses like a photograph rather than like a flat test card.
inline QImage photoLike()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(12);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24)) - 12;
            line[x] = qRgb(qBound(0, x * 255 / 4000 + noise, 255), qBound(0, y * 255 / 3000 + noise, 255),
                           qBound(0, ((x + y) / 27) % 256 + noise, 255));
        }
    }
    return image;
}
