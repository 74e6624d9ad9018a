#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

namespace quorin {

// A text laid out in a width, line by line: wrapped at word boundaries, or
// anywhere inside a word too long for a line. GUI thread.
struct TextBlock {
    struct Line {
        QString text;
        // Relative to the block's top left.
        QRectF rect;
    };
    QList<Line> lines;
    // The last line ends with "…": the text went on.
    bool elided = false;
    QFont font;

    qreal height() const { return lines.isEmpty() ? 0 : lines.back().rect.bottom(); }

    // `maxLines` 0 lays out every line ("full height"). Past `maxLines`, the
    // last line ends with "…", or, with `ellipsis` false, the text is just cut
    // there. `alignment` places each line in the width (left or centre). Only
    // a bounded head of a long text is ever laid out under a line limit.
    static TextBlock layOut(const QString &text, const QFont &font, qreal width, int maxLines,
                            Qt::Alignment alignment = Qt::AlignLeft, bool ellipsis = true);

    // One line, elided at `mode` (right or middle) when it does not fit. A
    // long text is elided from a bounded head and tail, never measured whole.
    static TextBlock oneLine(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode,
                             Qt::Alignment alignment = Qt::AlignLeft);
};

// The first `limit` characters of a tooltip, then "…" when cut.
QString boundedToolTip(const QString &text);

// A tooltip that shows `text` as it is: Qt would take a text that looks like
// markup ("<b>…") for rich text.
QString plainToolTip(const QString &text);

} // namespace quorin
