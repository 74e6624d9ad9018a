/*
 * Appends placed CardElements to a list the caller owns and returns the new element, so the caller
 * can set further fields. Each helper fills the fields its kind draws with: colour and radius for
 * fills, line width for strokes, lines and an accessible name for text, a name for symbols, an
 * image with fit and opacity for pictures. Elements go in the order of the calls, and that is
 * their paint order. The builder keeps only a reference, so the list must outlive it.
 */
#pragma once

#include "PanelFeature/Cards/CardScene.h"

#include <QList>

#include <algorithm>

namespace quorin {

// Adds placed elements to a list, in paint order.
class CardElementBuilder {
public:
    explicit CardElementBuilder(QList<CardElement> &elements) : m_elements(elements) {}

    CardElement &add(CardElement::Kind kind, const QString &role, const QRectF &rect)
    {
        CardElement element;
        element.kind = kind;
        element.role = role;
        element.rect = rect;
        m_elements.append(std::move(element));
        // The reference stays valid only until the list next grows, so take it before the next
        // add.
        return m_elements.back();
    }

    CardElement &fill(const QString &role, const QRectF &rect, const QColor &color, qreal radius = 0)
    {
        CardElement &element = add(CardElement::Kind::fill, role, rect);
        element.color = color;
        element.radius = radius;
        return element;
    }

    CardElement &stroke(const QString &role, const QRectF &rect, const QColor &color, qreal width, qreal radius)
    {
        CardElement &element = add(CardElement::Kind::stroke, role, rect);
        element.color = color;
        element.lineWidth = width;
        element.radius = radius;
        return element;
    }

    // Lines of text at `origin`; listed to assistive technology as static
    // text unless `listed` is false.
    CardElement &text(const QString &role, const QPointF &origin, TextBlock block, const QColor &color,
                      bool listed = true)
    {
        // The width is the furthest right edge of any line, measured from the origin; lines ending
        // at 40 and 72 give a width of 72.
        qreal width = 0;
        for (const TextBlock::Line &line : block.lines)
            width = std::max(width, line.rect.right());
        CardElement &element = add(CardElement::Kind::text, role, QRectF(origin, QSizeF(width, block.height())));
        element.color = color;
        if (listed) {
            QStringList lines;
            for (const TextBlock::Line &line : block.lines)
                lines.append(line.text);
            // Lines are joined with single spaces, so a wrapped sentence is read as one.
            element.accessibleName = lines.join(u' ');
        }
        // Moved only after the lines were read for the name and the width.
        element.text = std::move(block);
        return element;
    }

    // A symbol drawn in an `edge` square centred in `frame`.
    CardElement &symbol(const QString &role, const QString &name, const QRectF &frame, qreal edge, const QColor &color)
    {
        // A frame centred at (50, 20) with an edge of 16 gives the box (42, 12, 16 × 16), whatever
        // the frame's own size.
        const QRectF box(frame.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge));
        CardElement &element = add(CardElement::Kind::symbol, role, box);
        element.symbol = name;
        element.color = color;
        return element;
    }

    CardElement &picture(const QString &role, const QRectF &rect, const QImage &image, CardElement::Fit fit,
                         qreal opacity = 1)
    {
        CardElement &element = add(CardElement::Kind::picture, role, rect);
        element.picture = image;
        element.fit = fit;
        element.opacity = opacity;
        return element;
    }

private:
    QList<CardElement> &m_elements;
};

} // namespace quorin
