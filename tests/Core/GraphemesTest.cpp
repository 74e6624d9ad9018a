/*
 * Checks the grapheme helpers against fixed examples and against ICU's character break iterator on
 * random text. graphemeCount counts user-perceived characters. graphemePrefixLength gives the
 * UTF-16 length of the first n of them. graphemeBoundaryAtOrBefore moves a position back to the
 * start of its character, and nextGraphemeBoundary steps forward one character at a time.
 */
#include "Core/Graphemes.h"

#include <gtest/gtest.h>

#include <QString>

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace quorin {
namespace {

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("hello"), 5},
        {QStringLiteral("a\r\nb"), 3},
        {QStringLiteral("e\u0301"), 1},                             // e + combining acute
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1}, // thumbs up + skin tone
        {QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1}, // flag
        {QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
}

TEST(Graphemes, PrefixLengthCoversWholeCharacters)
{
    const QString text = QStringLiteral("ae\u0301b");
    EXPECT_EQ(graphemePrefixLength(text, 0), 0);
    EXPECT_EQ(graphemePrefixLength(text, 1), 1);
    // Two characters are "a" and "e" with its combining mark, which take 1 + 2 = 3 UTF-16 units.
    EXPECT_EQ(graphemePrefixLength(text, 2), 3);
    // Asking for more characters than the text has gives the whole length, 4.
    EXPECT_EQ(graphemePrefixLength(text, 10), 4);
    // \r\n is one character, so the first two characters end after 3 units.
    EXPECT_EQ(graphemePrefixLength(u"a\r\nb", 2), 3);
}

TEST(Graphemes, BoundaryAtOrBeforeBacksOffToTheCharacterStart)
{
    const QString text = QString::fromUtf8("a\r\ne\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                           "b");
    // Units: a | \r \n | e U+0301 | thumbs (2) tone (2) | b
    const qsizetype expected[] = {0, 1, 1, 3, 3, 5, 5, 5, 5, 9, 10};
    // expected has text.size() + 1 entries, one for each position including the end. A position
    // inside a character maps to its start: position 2, between \r and \n, gives 1.
    for (qsizetype position = 0; position <= text.size(); ++position)
        EXPECT_EQ(graphemeBoundaryAtOrBefore(text, position), expected[position]) << position;
    // Positions outside the text are clamped: a negative one gives 0 and one past the end gives
    // the length.
    EXPECT_EQ(graphemeBoundaryAtOrBefore(text, -1), 0);
    EXPECT_EQ(graphemeBoundaryAtOrBefore(text, 99), text.size());
}

// Boundaries as ICU's own character break iterator finds them.
std::vector<qsizetype> icuBoundaries(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the ICU iterator on every way out of the function.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status),
        &ubrk_close);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<qsizetype> boundaries;
    // ubrk_next skips the opening boundary 0 and ends at the text's length, so the list holds each
    // character's end offset.
    for (int32_t b = ubrk_next(iterator.get()); b != UBRK_DONE; b = ubrk_next(iterator.get()))
        boundaries.push_back(b);
    return boundaries;
}

std::vector<qsizetype> ownBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries;
    // Prefix lengths for counts 1 to N give the same end offsets, without 0, so the two lists
    // compare directly.
    for (qsizetype count = 1; count <= graphemeCount(text); ++count)
        boundaries.push_back(graphemePrefixLength(text, count));
    return boundaries;
}

// Random texts built from code points of every break class segment as ICU's
// own break iterator has it (Qt 6.4's finder departs from the standard in
// some of these corners, so it is no reference).
TEST(Graphemes, AgreesWithTheReferenceSegmenters)
{
    const char32_t pool[] = {
        U'a',    U' ',    U'\r',  U'\n',  U'\t',  0x00AD, 0x0301, 0x0308, 0x200D,  0x200C,  0x0903,
        0x093F,  0x0600,  0x0E33, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0x1F1E6, 0x1F1E9, 0x1F44D,
        0x1F3FD, 0x1F468, 0x2764, 0xFE0F, 0x00A9, 0x4E00, 0x0414, 0x00E9, 0xE0020, 0x1F9D1, 0x3099,
    };
    // A fixed seed makes any failing text come back on every run.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    // Lengths start at 0, so empty text is covered.
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        // Every other round leans to ASCII, for long runs of it.
        const bool ascii = round % 2 == 1;
        QString text;
        for (int i = length(random); i > 0; --i) {
            // In ASCII rounds, three picks in four come from the six characters of "ab .\n\t".
            const char32_t c = ascii && random() % 4 != 0 ? U"ab .\n\t"[random() % 6] : pool[pick(random)];
            // fromUcs4 writes code points above U+FFFF as surrogate pairs, so units and code
            // points differ in these texts.
            text += QString::fromUcs4(&c, 1);
        }
        const std::vector<qsizetype> icu = icuBoundaries(text);
        ASSERT_EQ(ownBoundaries(text), icu) << text.toStdString();
        std::vector<qsizetype> stepped;
        // Stepping from 0 until the end must visit exactly ICU's boundaries.
        for (qsizetype at = 0; at < text.size();)
            stepped.push_back(at = nextGraphemeBoundary(text, at));
        ASSERT_EQ(stepped, icu) << text.toStdString();
        for (qsizetype position = 0; position <= text.size(); ++position) {
            // upper_bound finds the first ICU boundary after the position, and the one before it
            // is the answer, or 0 if there is none. With icu {1, 3}, position 2 gives 1.
            const auto after = std::upper_bound(icu.begin(), icu.end(), position);
            const qsizetype expected = after == icu.begin() ? 0 : *(after - 1);
            ASSERT_EQ(graphemeBoundaryAtOrBefore(text, position), expected) << text.toStdString() << " at " << position;
        }
    }
    // Unpaired surrogates stand alone, as ICU has it.
    const QString lone = QString(u'a') + QChar(0xD800) + QChar(0x0301) + QChar(0xDC00) + u'b';
    // Lone high and low surrogates around a combining mark must split just as ICU splits them.
    EXPECT_EQ(ownBoundaries(lone), icuBoundaries(lone));
}

} // namespace
} // namespace quorin
