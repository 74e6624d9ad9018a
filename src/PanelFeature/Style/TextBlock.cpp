/*
 * Lays text out into lines for custom painting. layOut wraps the text with QTextLayout, stops at
 * maxLines, and rebuilds the last line with an ellipsis when more text follows; oneLine elides a
 * single line with the font metrics. Both measure only a bounded part of a long text, so their
 * cost does not grow with its length. Both also turn line breaks into spaces and place each line
 * at the left or centred in the width.
 */
#include "PanelFeature/Style/TextBlock.h"

#include "Domain/DragLocations.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quorin {

namespace {

constexpr QChar ellipsisCharacter(0x2026);
// What a one-line elision measures of a long text: its head (and tail).
constexpr qsizetype elisionBound = 1000;
constexpr qsizetype toolTipLimit = 2000;

// Line breaks inside a line drawn alone become spaces.
QString flattened(QString text)
{
    for (QChar &c : text) {
        if (DragLocations::isLineBreak(c))
            c = u' ';
    }
    return text;
}

qreal lineLeft(qreal lineWidth, qreal width, Qt::Alignment alignment)
{
    // Only centring moves a line; a line as wide as the width, or wider, starts at 0.
    return alignment & Qt::AlignHCenter ? std::max<qreal>(0, (width - lineWidth) / 2) : 0;
}

// The head of a text that a limit of `maxLines` in `width` can show: no
// character is narrower than a pixel, so more would never be reached.
qsizetype headLength(qreal width, int maxLines)
{
    // For example, width 200 and maxLines 3 give 4 × max(256, 400) = 1600 characters; the one line
    // beyond the limit lets the layout still see that the text goes on.
    return qsizetype(maxLines + 1) * std::max<qsizetype>(256, qsizetype(width) * 2);
}

} // namespace

TextBlock TextBlock::layOut(const QString &text, const QFont &font, qreal width, int maxLines, Qt::Alignment alignment,
                            bool ellipsis)
{
    TextBlock block;
    block.font = font;
    // A long text is cut to its head before layout, and the cut itself counts as more text, so the
    // last line gets an ellipsis.
    const bool headOnly = maxLines > 0 && text.size() > headLength(width, maxLines);
    const QString shown = headOnly ? text.left(headLength(width, maxLines)) : text;

    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    layout.beginLayout();
    qreal y = 0;
    bool more = false;
    QList<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line past the limit is created but never laid out: it only proves that the text goes
        // on.
        if (maxLines > 0 && lines.size() == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines.append(line);
    }
    layout.endLayout();
    more = more || headOnly;

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines.at(i);
        QString lineText = shown.mid(line.textStart(), line.textLength());
        // Trailing spaces are dropped so they neither add to the line's width nor sit before an
        // ellipsis.
        while (!lineText.isEmpty() && (lineText.back().isSpace()))
            lineText.chop(1);
        lineText = flattened(lineText);
        const bool last = i == lines.size() - 1;
        if (last && more && ellipsis) {
            // The rest of the text on this line, cut with "…".
            const QString rest = flattened(shown.mid(line.textStart(), elisionBound));
            QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            // When that rest fits whole and so has no ellipsis, the line's own text with "…"
            // appended is elided instead; if even that fits, "…" is appended below.
            if (!elided.endsWith(ellipsisCharacter))
                elided = metrics.elidedText(lineText + ellipsisCharacter, Qt::ElideRight, width);
            if (!elided.endsWith(ellipsisCharacter))
                elided += ellipsisCharacter;
            lineText = elided;
            block.elided = true;
        }
        // Capped at the width so that a centred line never starts left of 0 and its rect stays
        // inside the block.
        const qreal lineWidth = std::min(width, metrics.horizontalAdvance(lineText));
        block.lines.append(
            {lineText, QRectF(lineLeft(lineWidth, width, alignment), line.y(), lineWidth, line.height())});
    }
    return block;
}

TextBlock TextBlock::oneLine(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode,
                             Qt::Alignment alignment)
{
    QString bounded = text;
    bool cut = false;
    // Only texts longer than 2000 characters are cut. For middle elision, a head and a tail of
    // 1000 characters each keep both ends, joined by an ellipsis.
    if (text.size() > 2 * elisionBound) {
        bounded = mode == Qt::ElideMiddle ? text.left(elisionBound) + ellipsisCharacter + text.right(elisionBound)
                                          : text.left(elisionBound);
        cut = true;
    }
    const QFontMetricsF metrics(font);
    QString shown = metrics.elidedText(flattened(bounded), mode, width);
    // A head cut at the right that happens to fit the width still gets "…" to show it was cut; a
    // middle cut already holds one.
    if (cut && mode != Qt::ElideMiddle && !shown.endsWith(ellipsisCharacter))
        shown += ellipsisCharacter;
    TextBlock block;
    block.font = font;
    block.elided = shown != bounded || cut;
    const qreal lineWidth = std::min(width, metrics.horizontalAdvance(shown));
    block.lines.append({shown, QRectF(lineLeft(lineWidth, width, alignment), 0, lineWidth, metrics.height())});
    return block;
}

QString boundedToolTip(const QString &text)
{
    if (text.size() <= toolTipLimit)
        return text;
    return text.left(toolTipLimit) + ellipsisCharacter;
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping turns markup into literal text, and the pre-wrap paragraph keeps the text's spaces
    // and line breaks once Qt reads the tooltip as rich text.
    return u"<p style='white-space:pre-wrap'>"_qs + text.toHtmlEscaped() + u"</p>"_qs;
}

} // namespace quorin
