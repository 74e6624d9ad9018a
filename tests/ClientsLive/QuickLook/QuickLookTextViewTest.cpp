#include "ClientsLive/QuickLook/QuickLookTextView.h"

#include "Core/LongWord.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

namespace quorin {
namespace {

// How much of the view's text is laid out: the characters of every
// paragraph that has its lines.
qsizetype laidOutCharacters(const QuickLookTextView &view)
{
    qsizetype count = 0;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block.layout() && block.layout()->lineCount() > 0)
            count += block.length();
    }
    return count;
}

// What a copy of the characters from `start` to `end` gives.
QString copied(QuickLookTextView &view, qsizetype start, qsizetype end)
{
    // The view's positions count a break between paragraphs as the line
    // break it stands for, and one made in a long line not at all.
    QTextCursor cursor(view.document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, int(start));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, int(end - start));
    view.setTextCursor(cursor);
    view.copy();
    return QGuiApplication::clipboard()->text();
}

struct LongCase {
    const char *what;
    QString text;
    // What every paragraph the view shows is, when the text tells.
    std::function<bool(const QString &paragraph, bool last)> whole;
};

// A text of 400,000 characters, the most an item keeps, on one line or on
// very many: the view keeps few paragraphs (it does some work for each, laid
// out or not), lays out no more than fills a few windows, from the start and
// from the end, and a copy gives the text back as it was.
TEST(QuickLookTextView, ALongTextIsLaidOutOnlyWhereItShowsAndCopiedWhole)
{
    const QString sentence = QStringLiteral("Ünïcödé words and a 😀 ");
    const LongCase cases[] = {
        {"a word of 400,000 letters", QStringLiteral("x").repeated(400'000), {}},
        {"an address of 400,000 characters",
         QStringLiteral("http://localhost/search?q=") + QStringLiteral("a%20b").repeated(79'995),
         {}},
        {"a line of words, broken after a space", sentence.repeated(400'000 / sentence.size()),
         [](const QString &paragraph, bool last) { return last || paragraph.endsWith(u' '); }},
        {"marks and emoji with nowhere to break, never broken inside a character",
         QStringLiteral("e\u0301\u0323👩‍👩‍👧").repeated(40'000),
         [](const QString &paragraph, bool) {
             return paragraph.startsWith(QStringLiteral("e\u0301\u0323"))
                    || paragraph.startsWith(QStringLiteral("👩‍👩‍👧"));
         }},
        {"long lines between short ones",
         QStringLiteral("first\n") + QStringLiteral("y").repeated(200'000) + QStringLiteral("\r\nmiddle\n")
             + QStringLiteral("z").repeated(199'980),
         {}},
        {"200,000 lines of a letter", QStringLiteral("a\n").repeated(200'000), {}},
        {"20,000 short lines ending in CR LF", QStringLiteral("short line of text\r\n").repeated(20'000), {}},
    };
    for (const LongCase &c : cases) {
        SCOPED_TRACE(c.what);
        QuickLookTextView view;
        view.resize(560, 720);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.showText(c.text, hasLongWord(c.text));
        view.grab();
        EXPECT_LE(view.document()->blockCount(), 1000);
        // A few windows' worth, a small part of the text: the view lays out
        // a window's height from the start and from the end, and up to a
        // paragraph more at each.
        const qsizetype bound = c.text.size() / 10;
        EXPECT_LE(laidOutCharacters(view), bound) << "from the start";
        if (c.whole) {
            for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
                ASSERT_TRUE(c.whole(block.text(), block == view.document()->lastBlock())) << block.blockNumber();
        }

        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        view.grab();
        EXPECT_TRUE(view.document()->lastBlock().layout()->lineCount() > 0) << "the end shows";
        EXPECT_LE(laidOutCharacters(view), 2 * bound) << "from the end";

        const QString text = QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        view.selectAll();
        view.copy();
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == text) << "the whole text";
        const qsizetype middle = view.document()->characterCount() / 2;
        const QString piece = copied(view, middle - 3000, middle + 3000);
        EXPECT_TRUE(text.contains(piece)) << "a piece across a break: " << piece.toStdString();
        EXPECT_GT(piece.size(), 5990);
    }
}

} // namespace
} // namespace quorin
