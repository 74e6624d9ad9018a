#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace quorin {

// The formatted text of an RTF document, as far as a preview shows it:
// paragraphs of runs that are bold, italic or underlined.
//
// read() is a small reader of its own, so no outside converter ever sees
// clipboard bytes. It decodes "\uN" (with its "\ucN" fallback skipped) and
// "\'hh" in the document's ANSI code page, and skips font, colour, style,
// picture, object and other destination groups ("{\*...}" included) and
// "\binN" data. Groups nested deeper than maxDepth are skipped whole, so
// reading is linear in the input whatever it holds. Pure; any thread.
struct RtfText {
    struct Run {
        QString text;
        bool bold = false;
        bool italic = false;
        bool underline = false;

        friend bool operator==(const Run &, const Run &) = default;
    };
    using Paragraph = QList<Run>;

    static constexpr int maxDepth = 256;

    QList<Paragraph> paragraphs;

    // The text alone, paragraphs separated by "\n" (a line break inside a
    // paragraph is U+2028).
    QString plainText() const;

    static RtfText read(QByteArrayView bytes);

    friend bool operator==(const RtfText &, const RtfText &) = default;
};

} // namespace quorin
