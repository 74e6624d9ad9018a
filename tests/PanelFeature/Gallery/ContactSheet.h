#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSize>
#include <QString>

#include <utility>

namespace quorin::testing {

// The gallery's named images on one sheet, `columns` to a row, each scaled
// down into its `cell` under its name. Smaller images are scaled up too
// unless `enlargeSmall` is false.
inline QImage contactSheet(const QList<std::pair<QString, QImage>> &images, int columns, QSize cell, QColor background,
                           bool enlargeSmall = true)
{
    const int rows = int((images.size() + columns - 1) / columns);
    QImage sheet(QSize(columns * cell.width(), rows * cell.height()), QImage::Format_RGB32);
    sheet.fill(background);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize room = cell - QSize(10, 26);
    for (qsizetype i = 0; i < images.size(); ++i) {
        QImage full = images[i].second;
        full.setDevicePixelRatio(1);
        const bool fits = full.width() <= room.width() && full.height() <= room.height();
        const QImage scaled =
            !enlargeSmall && fits ? full : full.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint at(int(i % columns) * cell.width() + 5, int(i / columns) * cell.height() + 20);
        painter.drawImage(at, scaled);
        painter.setPen(Qt::white);
        painter.drawText(at + QPoint(0, -6), images[i].first);
    }
    painter.end();
    return sheet;
}

} // namespace quorin::testing
