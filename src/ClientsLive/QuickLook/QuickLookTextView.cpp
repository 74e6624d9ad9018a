#include "ClientsLive/QuickLook/QuickLookTextView.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

// A longer line fills any window many times over: it is not measured.
constexpr qsizetype measuredLineLength = 4000;

} // namespace

QuickLookTextView::QuickLookTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(padding);
    fillWithWindowColour();
}

void QuickLookTextView::showText(const QString &text, bool longWord)
{
    setWordWrapMode(longWord ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    setPlainText(text);
    moveCursor(QTextCursor::Start);
}

QSize QuickLookTextView::fittedSize(const QString &text, QSize bound) const
{
    const qreal column = maxColumnWidth - 2 * padding;
    const qreal tallest = bound.height() - 2 * padding;
    QTextOption option;
    option.setWrapMode(wordWrapMode());
    qreal widest = 0;
    qreal height = 0;
    qsizetype start = 0;
    // Line by line, as the view lays them out, until the bound is filled.
    while (start <= text.size() && height <= tallest) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > measuredLineLength) {
            // Wider than the column many times over: it fills the bound.
            widest = column;
            height = tallest + 1;
            break;
        }
        QTextLayout layout(text.mid(start, end - start), font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(column);
            widest = std::max(widest, line.naturalTextWidth());
            height += line.height();
        }
        layout.endLayout();
        start = end + 1;
    }
    // Room for a scroll bar either way: the view then breaks the lines no
    // narrower than they were measured.
    const int width =
        int(std::ceil(widest)) + 2 * padding + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 4;
    return QSize(width, int(std::ceil(height)) + 2 * padding + 4).boundedTo(bound);
}

void QuickLookTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    centreColumn();
}

void QuickLookTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        fillWithWindowColour();
}

void QuickLookTextView::centreColumn()
{
    const int scrollBar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int side = std::max(0, (width() - scrollBar - maxColumnWidth) / 2);
    if (viewportMargins().left() != side)
        setViewportMargins(side, 0, side, 0);
}

void QuickLookTextView::fillWithWindowColour()
{
    const QColor window = palette().color(QPalette::Window);
    if (palette().color(QPalette::Base) == window)
        return;
    QPalette page = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        page.setColor(group, QPalette::Base, page.color(group, QPalette::Window));
    setPalette(page);
}

} // namespace quorin
