/*
 * Shows one image centred in the widget, shrunk to fit with its proportions kept and never
 * enlarged. imageRect() works out the drawn rectangle for both paintEvent() and callers.
 */
#include "ClientsLive/QuickLook/QuickLookImageView.h"

#include <QPainter>

namespace quorin {

QuickLookImageView::QuickLookImageView(QWidget *parent) : QWidget(parent)
{}

void QuickLookImageView::setImage(QImage image)
{
    m_image = std::move(image);
    // updateGeometry() makes layouts pick up the new sizeHint(), and update() repaints.
    updateGeometry();
    update();
}

QSize QuickLookImageView::sizeHint() const
{
    return m_image.deviceIndependentSize().toSize();
}

QRect QuickLookImageView::imageRect() const
{
    if (m_image.isNull())
        return QRect();
    const QSize natural = m_image.deviceIndependentSize().toSize();
    // For example, a 400×300 picture in a 200×200 view is drawn at 200×150, starting at y 25.
    const QSize shown = natural.width() <= width() && natural.height() <= height()
                            ? natural
                            : natural.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void QuickLookImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image);
}

} // namespace quorin
