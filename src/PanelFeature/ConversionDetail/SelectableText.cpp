/*
 * Shows read-only, mouse-selectable text that behaves like a wrapping label. It takes no focus,
 * shows no frame or scroll bars and has no context menu. On each resize, it lays the document out
 * at the viewport's width and pins its own height to the document's. heightForWidth measures a
 * cloned document and caches only the last width it asked about.
 */
#include "PanelFeature/ConversionDetail/SelectableText.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

namespace quorin {

SelectableText::SelectableText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setPlainText(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int SelectableText::heightForWidth(int width) const
{
    // Only one width is cached, so asking for the same width again skips the layout.
    if (m_heightForWidth && m_heightForWidth->first == width)
        return m_heightForWidth->second;
    // The document laid out at that width, on a copy so that this stays
    // const.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    // A zero or negative width is raised to 1, so the copy always gets a positive text width.
    copy->setTextWidth(std::max(1, width));
    // Rounding up keeps the last line from being clipped: a height of 41.3 becomes 42.
    const int height = int(std::ceil(copy->size().height()));
    m_heightForWidth = {width, height};
    return height;
}

QSize SelectableText::sizeHint() const
{
    // Before the first layout the widget may be narrow, so the hint is never measured below 100
    // wide.
    const int shown = std::max(width(), 100);
    return QSize(shown, heightForWidth(shown));
}

QSize SelectableText::minimumSizeHint() const
{
    return QSize(40, fontMetrics().height());
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height()));
    // Equal minimum and maximum fix the height to the text; they are set only when the height
    // changes, so an unchanged height does not trigger another layout.
    if (minimumHeight() != height) {
        setMinimumHeight(height);
        setMaximumHeight(height);
        updateGeometry();
    }
    // The whole document fits, so the scroll position is kept at the top.
    verticalScrollBar()->setValue(0);
}

} // namespace quorin
