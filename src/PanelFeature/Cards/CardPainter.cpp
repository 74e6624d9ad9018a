/*
 * Paints a laid-out CardScene in three layers: a rounded background, then each element in list
 * order, then a border on top that covers the elements' edges. Each element is clipped to the
 * header, footer or content rectangle that its role prefix names. Frame parts and scaled pictures
 * are stored in QPixmapCache under keys built from everything that changes their pixels, so cards
 * of equal size share one pixmap. drawElement handles each element kind, and paintElement reuses
 * it to draw a single element outside a scene.
 */
#include "PanelFeature/Cards/CardPainter.h"

#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace quorin::CardPainter {

namespace {

using Kind = CardElement::Kind;

// Both radii are equal, so the corners are circular arcs. The same path shape serves fills, the
// header band and picture clipping.
QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A frame part drawn once into a pixmap of the card's size.
template<typename Draw>
QPixmap cachedFramePart(const QString &key, const QSizeF &size, qreal ratio, Draw draw)
{
    // On a cache hit nothing is drawn, so the key must encode every input that `draw` depends on.
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // The pixmap is sized in device pixels, and the ratio is then set on it. A 256x280 card at
    // ratio 2 gives a 512x560 pixmap that still paints over 256x280 logical units.
    pixmap = QPixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    // The fill starts transparent so the area outside the rounded corners lets whatever lies
    // beneath show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter is ended before the pixmap goes into the cache and is returned, so both hold the
    // finished drawing.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap background(const QSizeF &size, qreal ratio)
{
    // The background colour is fixed, so only the size and the ratio distinguish cached
    // backgrounds.
    const QString key =
        QStringLiteral("quorin-card-background:%1x%2:%3").arg(size.width()).arg(size.height()).arg(ratio);
    return cachedFramePart(key, size, ratio, [&](QPainter &painter) {
        painter.fillPath(roundedPath(QRectF(QPointF(0, 0), size), CardMetrics::cornerRadius),
                         QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    });
}

QPixmap border(const QSizeF &size, bool focused, const QColor &accent, qreal ratio)
{
    // Focus and the accent's RGBA value are in the key because both change the stroke: a new
    // accent gets a new cache entry.
    const QString key = QStringLiteral("quorin-card-border:%1x%2:%3:%4:%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(focused)
                            .arg(accent.rgba())
                            .arg(ratio);
    return cachedFramePart(key, size, ratio, [&](QPainter &painter) {
        // A focused card gets a 3-unit stroke in the accent colour; an unfocused card gets a
        // 1-unit faint white stroke.
        const qreal width = focused ? 3 : 1;
        QPen pen(focused ? accent : PanelTheme::white(0.08), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half its width keeps the whole stroke
        // inside the pixmap. With width 3 the rectangle shrinks by 1.5 on each side and the radius
        // drops by 1.5, so the stroke's outer edge still follows the card's corner radius.
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                                CardMetrics::cornerRadius - inset, CardMetrics::cornerRadius - inset);
    });
}

// The region an element is clipped to.
QRectF regionOf(const CardScene &scene, const QString &role)
{
    // Only the "header." and "footer." prefixes select those bands. Every other role, whether it
    // starts with "content." or not, is clipped to the content area.
    if (role.startsWith(u"header."))
        return scene.header;
    if (role.startsWith(u"footer."))
        return scene.footer;
    return scene.content;
}

// The part `source` of `image` scaled once to the pixels it covers, so that
// later paints copy it instead of scaling it again.
QPixmap scaledPicture(const QImage &image, const QRect &source, const QSize &pixels)
{
    // The key combines the image's cache key, the crop and the target pixel size. A different
    // crop, card size or pixel ratio therefore gets its own entry.
    const QString key = QStringLiteral("quorin-card-picture:%1:%2,%3,%4,%5:%6x%7")
                            .arg(image.cacheKey())
                            .arg(source.x())
                            .arg(source.y())
                            .arg(source.width())
                            .arg(source.height())
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // The image is copied only when a crop is actually needed.
    const QImage part = source == image.rect() ? image : image.copy(source);
    // The aspect ratio is ignored here: fill mode has already cropped `source` to the rectangle's
    // proportions, and stretch mode fills the rectangle exactly as given.
    pixmap = QPixmap::fromImage(part.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void drawPicture(QPainter &painter, const CardElement &element, qreal ratio)
{
    const QImage &image = element.picture;
    QRect source = image.rect();
    if (element.fit == CardElement::Fit::fill) {
        // Scaled to cover the rectangle, centred, the overflow cropped.
        const QSizeF covered = QSizeF(image.size()).scaled(element.rect.size(), Qt::KeepAspectRatioByExpanding);
        // The image width is floored at 1, so an image of zero width cannot cause a division by
        // zero.
        const qreal scale = covered.width() / qMax<qreal>(1, image.width());
        const QSizeF shown = element.rect.size() / scale;
        // Example: a 400x200 image in a 100x100 rectangle. It is covered at 200x100, so the scale
        // is 0.5 and `shown` is 200x200. The crop starts at (100, 0) and is the central 200x200
        // square.
        source = QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown)
                     .toAlignedRect()
                     .intersected(image.rect());
    }
    // The size is at least 1x1 pixel, so an empty rectangle never asks for a scale to zero size.
    const QSize pixels = (element.rect.size() * ratio).toSize().expandedTo(QSize(1, 1));
    QPixmap picture = scaledPicture(image, source, pixels);
    // The ratio is set on this local copy so that the cached pixels paint at the rectangle's
    // logical size.
    picture.setDevicePixelRatio(ratio);
    painter.setOpacity(element.opacity);
    painter.drawPixmap(element.rect.topLeft(), picture);
    // Opacity is set back to full so later drawing in the same save scope is opaque.
    painter.setOpacity(1);
}

void drawElement(QPainter &painter, const QRectF &frame, const CardElement &element, qreal ratio)
{
    switch (element.kind) {
    case Kind::fill:
        // A radius of zero uses a plain rectangle fill.
        if (element.radius > 0)
            painter.fillPath(roundedPath(element.rect, element.radius), element.color);
        else
            painter.fillRect(element.rect, element.color);
        break;
    case Kind::headerBand: {
        // The band's top corners follow the card's rounded frame.
        QPainterPath band;
        band.addRect(element.rect);
        // The band rectangle is intersected with the card's rounded outline. Its top corners take
        // the card's radius while its lower edge stays straight.
        painter.fillPath(roundedPath(frame, CardMetrics::cornerRadius).intersected(band), element.color);
        break;
    }
    case Kind::stroke: {
        // The stroke is inset by half the line width, as with the border, so it stays inside the
        // element's rectangle.
        const qreal inset = element.lineWidth / 2;
        painter.setPen(QPen(element.color, element.lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(element.rect.adjusted(inset, inset, -inset, -inset), element.radius - inset,
                                element.radius - inset);
        // The pen is set back to NoPen, which is the state both callers establish before drawing.
        painter.setPen(Qt::NoPen);
        break;
    }
    case Kind::text:
        painter.setFont(element.text.font);
        painter.setPen(element.color);
        // Each line's rectangle is relative to the element's top-left corner, so it is shifted
        // into place before drawing.
        for (const TextBlock::Line &line : element.text.lines)
            painter.drawText(line.rect.translated(element.rect.topLeft()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        painter.setPen(Qt::NoPen);
        break;
    case Kind::symbol: {
        // The symbol is requested at the element's width. A null pixmap draws nothing.
        const QPixmap symbol = SymbolIcons::pixmap(element.symbol, element.rect.width(), element.color, ratio);
        if (!symbol.isNull())
            painter.drawPixmap(element.rect, symbol, QRectF(QPointF(0, 0), symbol.size()));
        break;
    }
    case Kind::picture:
        drawPicture(painter, element, ratio);
        break;
    case Kind::gradient: {
        // The gradient runs vertically from the element's top to its bottom, with stop positions
        // between 0 and 1.
        QLinearGradient gradient(element.rect.topLeft(), element.rect.bottomLeft());
        for (const auto &[at, color] : element.stops)
            gradient.setColorAt(at, color);
        painter.fillRect(element.rect, gradient);
        break;
    }
    }
}

} // namespace

void paint(QPainter &painter, const CardScene &scene, PanelCardLayout, bool focused, qreal ratio)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    const QSizeF size = scene.frame.size();
    // Frame pixmaps are drawn at the painter's origin, which is where CardScene::layOut places the
    // frame.
    painter.drawPixmap(QPointF(0, 0), background(size, ratio));
    for (const CardElement &element : scene.elements) {
        // The painter is saved and restored per element, so each clip starts from the caller's
        // clip instead of narrowing the previous element's clip.
        painter.save();
        painter.setClipRect(regionOf(scene, element.role), Qt::IntersectClip);
        drawElement(painter, scene.frame, element, ratio);
        painter.restore();
    }
    // The border is drawn last so it lies above any element that reaches the card's edge.
    painter.drawPixmap(QPointF(0, 0), border(size, focused, PanelTheme::accent(), ratio));
}

void paintElement(QPainter &painter, const CardElement &element, qreal ratio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    // No scene region applies here, so a rounded picture is clipped to its own rounded rectangle.
    if (element.kind == Kind::picture && element.radius > 0)
        painter.setClipPath(roundedPath(element.rect, element.radius), Qt::IntersectClip);
    // The element's own rectangle is passed as the frame, so a header band would be rounded to
    // that rectangle.
    drawElement(painter, element.rect, element, ratio);
    painter.restore();
}

} // namespace quorin::CardPainter
