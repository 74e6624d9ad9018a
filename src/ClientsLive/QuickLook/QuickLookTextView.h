#pragma once

#include <QPlainTextEdit>
#include <QSize>

namespace quorin {

// The preview's text page: read-only plain text in a column of readable
// width, centred when the window is wider, in the widget's font and palette
// (the page takes the window's fill). A text with a long run of characters
// without white space breaks anywhere, which keeps its layout fast. The view
// lays out only the paragraphs that show, but does some work for each: a
// line longer than maxParagraphLength is shown as paragraphs of at most that
// length (broken after white space where there is some), and a text of more
// than maxSeparateLines lines has its short lines grouped into paragraphs of
// at most that length, so that no paragraph takes long to lay out and they
// stay few. A copy gives the text back as it was. GUI thread.
class QuickLookTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    // The widest the text's column gets, and the space around it.
    static constexpr int maxColumnWidth = 560;
    static constexpr int padding = 20;
    // The longest paragraph the view lays out at once, in UTF-16 units.
    static constexpr qsizetype maxParagraphLength = 2000;
    // The most lines a text shows one paragraph each.
    static constexpr qsizetype maxSeparateLines = 2000;

    explicit QuickLookTextView(QWidget *parent = nullptr);

    // Shows `text` from its start; `longWord`: it holds a run of characters
    // without white space too long to break at word boundaries.
    void showText(const QString &text, bool longWord);

    // The size that shows `text` whole in the current font, its column at
    // most maxColumnWidth wide and the whole at most `bound` (a longer text
    // scrolls). Measures only as much of the text as fills `bound`.
    QSize fittedSize(const QString &text, QSize bound) const;

protected:
    // The selection's text as it was given, without the paragraphs the view
    // made.
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void centreColumn();
    void fillWithWindowColour();

    // The text shown is in paragraphs of the view's own, not one a line.
    bool m_regrouped = false;
};

} // namespace quorin
