#include "ClientsLive/QuickLook/QuickLookTextView.h"

#include <QEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorin {

namespace {

// A longer line fills any window many times over: it is not measured.
constexpr qsizetype measuredLineLength = 4000;

// The state of a paragraph that carries on the line of the one before it.
constexpr int continuesLine = 1;

bool endsLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// Where the piece of a line that starts at `start` ends, the line going on
// past maxParagraphLength: after the last white space in the piece's second
// half, else between two characters as the user sees them (never inside a
// surrogate pair, or between a letter and its marks).
qsizetype pieceEnd(const QString &text, qsizetype start)
{
    const qsizetype most = start + QuickLookTextView::maxParagraphLength;
    for (qsizetype at = most; at > start + QuickLookTextView::maxParagraphLength / 2; --at) {
        if (text.at(at - 1).isSpace())
            return at;
    }
    // A character is a few code units: a short stretch around the end tells.
    constexpr qsizetype reach = 64;
    const qsizetype from = most - reach;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData() + from,
                                   std::min(text.size(), most + reach) - from);
    characters.setPosition(reach);
    if (characters.isAtBoundary())
        return most;
    const qsizetype previous = characters.toPreviousBoundary();
    return previous > 0 ? from + previous : most;
}

struct Paragraphs {
    QStringList texts;
    // Whether each carries on the line of the one before it.
    QList<bool> continues;
};

// `text` in the view's own paragraphs, or none when each of its lines can be
// one: when it has a line longer than maxParagraphLength (broken into
// pieces) or more than maxSeparateLines lines (short ones grouped, joined by
// line separators), every paragraph at most maxParagraphLength long.
std::optional<Paragraphs> regrouped(const QString &text)
{
    qsizetype lines = 1;
    qsizetype longest = 0;
    for (qsizetype at = 0, run = 0; at < text.size(); ++at) {
        if (!endsLine(text.at(at))) {
            longest = std::max(longest, ++run);
            continue;
        }
        if (text.at(at) == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
            ++at;
        ++lines;
        run = 0;
    }
    if (longest <= QuickLookTextView::maxParagraphLength && lines <= QuickLookTextView::maxSeparateLines)
        return std::nullopt;

    Paragraphs paragraphs;
    QString grouped;
    bool grouping = false;
    const auto endGroup = [&] {
        if (std::exchange(grouping, false)) {
            paragraphs.texts << std::exchange(grouped, QString());
            paragraphs.continues << false;
        }
    };
    qsizetype lineStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !endsLine(text.at(at)))
            continue;
        const QStringView line = QStringView(text).sliced(lineStart, at - lineStart);
        if (line.size() > QuickLookTextView::maxParagraphLength) {
            endGroup();
            for (qsizetype from = lineStart; from < at;) {
                const qsizetype end = at - from > QuickLookTextView::maxParagraphLength ? pieceEnd(text, from) : at;
                paragraphs.texts << text.sliced(from, end - from);
                paragraphs.continues << (from != lineStart);
                from = end;
            }
        } else if (grouping && grouped.size() + 1 + line.size() <= QuickLookTextView::maxParagraphLength) {
            grouped += QChar::LineSeparator;
            grouped += line;
        } else {
            endGroup();
            grouped = line.toString();
            grouping = true;
        }
        if (at < text.size() && text.at(at) == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
            ++at;
        lineStart = at + 1;
    }
    endGroup();
    return paragraphs;
}

} // namespace

QuickLookTextView::QuickLookTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(padding);
    document()->setUndoRedoEnabled(false);
    fillWithWindowColour();
}

void QuickLookTextView::showText(const QString &text, bool longWord)
{
    setWordWrapMode(longWord ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    const std::optional<Paragraphs> paragraphs = regrouped(text);
    m_regrouped = paragraphs.has_value();
    if (!paragraphs) {
        setPlainText(text);
    } else {
        // In one edit: the layout then lays out each paragraph only when it
        // shows.
        clear();
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        for (qsizetype i = 0; i < paragraphs->texts.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            if (paragraphs->continues[i])
                cursor.block().setUserState(continuesLine);
            cursor.insertText(paragraphs->texts[i]);
        }
        cursor.endEditBlock();
    }
    moveCursor(QTextCursor::Start);
}

QMimeData *QuickLookTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    if (!m_regrouped || !selection.hasSelection())
        return QPlainTextEdit::createMimeDataFromSelection();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start && block.userState() != continuesLine)
            text += u'\n';
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        text += QStringView(block.text()).sliced(from, to - from);
    }
    auto *data = new QMimeData;
    data->setText(text.replace(QChar::LineSeparator, u'\n'));
    return data;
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
