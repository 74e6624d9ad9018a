/*
 * Splits text into words by walking its grapheme clusters and classifying each one as a word
 * character, lower case or upper case, then builds camel, snake and kebab case from those words.
 * Single ASCII units take a fast path. Other clusters go through ICU properties or, when they hold
 * several scalars, full case mappings. The words are views into the input, so only the lower-cased
 * or capitalized output is copied.
 */
#include "Domain/CaseStyles.h"

#include "Core/CaseMapping.h"
#include "Core/Graphemes.h"

#include <unicode/uchar.h>

namespace quorin {

namespace {

struct CharacterClass {
    bool word = false;
    bool lower = false;
    bool upper = false;
};

// A digit is a word character but neither lower nor upper case, so it never causes a split.
CharacterClass classifyAscii(char16_t c)
{
    const bool lower = c >= u'a' && c <= u'z';
    const bool upper = c >= u'A' && c <= u'Z';
    const bool digit = c >= u'0' && c <= u'9';
    return {lower || upper || digit, lower, upper};
}

// One user-perceived character. Lower case: a single scalar with the
// Lowercase property, or a cased character that lower-casing leaves alone;
// upper case likewise. A digit is neither.
CharacterClass classify(QStringView character)
{
    // Only the first scalar decides whether the cluster is a word character; a surrogate pair is
    // joined into one scalar first.
    const char32_t first = character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(character[0], character[1])
                               : character[0].unicode();
    CharacterClass result;
    result.word = u_hasBinaryProperty(UChar32(first), UCHAR_ALPHABETIC)
                  || u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (!result.word)
        return result;

    const bool singleScalar = character.size() == (QChar::requiresSurrogates(first) ? 2 : 1);
    bool changesWhenUppercased = false;
    bool changesWhenLowercased = false;
    bool cased = false;
    if (singleScalar) {
        const auto c = UChar32(first);
        if (u_hasBinaryProperty(c, UCHAR_LOWERCASE))
            result.lower = true;
        if (u_hasBinaryProperty(c, UCHAR_UPPERCASE))
            result.upper = true;
        cased = u_hasBinaryProperty(c, UCHAR_CASED);
        changesWhenUppercased = u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED);
        changesWhenLowercased = u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED);
    } else {
        // A cluster of several scalars has no single property to read, so it counts as cased
        // exactly when upper-casing or lower-casing changes it.
        changesWhenUppercased = uppercasedFull(character) != character;
        changesWhenLowercased = lowercasedFull(character) != character;
    }
    cased = cased || changesWhenUppercased || changesWhenLowercased;
    // For a multi-scalar cluster these lines are the only source of the flags: one that neither
    // mapping changes is uncased and ends up neither lower nor upper.
    result.lower = result.lower || (cased && !changesWhenLowercased);
    result.upper = result.upper || (cased && !changesWhenUppercased);
    return result;
}

// Calls `visit(start, length)` for every user-perceived character.
template<typename Visit>
void forEachCharacter(QStringView text, Visit visit)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = nextGraphemeBoundary(text, start);
        visit(start, end - start);
        start = end;
    }
}

QString joinedLowercase(QStringView text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    const QList<QStringView> words = splitIntoWords(text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Separators go only between words, so none leads or trails: "  Hello, World " gives the
        // words "Hello" and "World", joined into "hello_world" in snake case.
        if (i > 0)
            result += separator;
        result += lowercasedFull(words[i]);
    }
    return result;
}

} // namespace

QList<QStringView> splitIntoWords(QStringView text)
{
    QList<QStringView> words;
    qsizetype wordStart = -1;
    qsizetype wordEnd = -1;
    bool previousLower = false;
    const auto close = [&] {
        if (wordStart >= 0)
            words.append(text.sliced(wordStart, wordEnd - wordStart));
        wordStart = -1;
    };
    forEachCharacter(text, [&](qsizetype start, qsizetype length) {
        const char16_t first = text[start].unicode();
        const CharacterClass character =
            (length == 1 && first < 0x80) ? classifyAscii(first) : classify(text.sliced(start, length));
        if (character.word) {
            // Traced on "parseHTML": 'e' is lower and 'H' upper, so "parse" closes; 'T' follows an
            // upper 'H', so "HTML" stays whole. In "version2Update" the digit clears
            // previousLower, so 'U' does not split.
            if (previousLower && character.upper)
                close();
            if (wordStart < 0)
                wordStart = start;
            wordEnd = start + length;
        } else {
            // Any non-word character ends the current word and is itself dropped.
            close();
        }
        previousLower = character.lower;
    });
    close();
    return words;
}

QString camelCased(QStringView text)
{
    QString result;
    result.reserve(text.size());
    const QList<QStringView> words = splitIntoWords(text);
    for (qsizetype i = 0; i < words.size(); ++i)
        result += i == 0 ? lowercasedFull(words[i]) : capitalized(words[i]);
    return result;
}

QString snakeCased(QStringView text)
{
    return joinedLowercase(text, u'_');
}

QString kebabCased(QStringView text)
{
    return joinedLowercase(text, u'-');
}

} // namespace quorin
