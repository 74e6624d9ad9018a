#include "Core/Graphemes.h"

#include "Core/Ascii.h"

#include <QTextBoundaryFinder>

namespace quorin {

namespace {

// Walks the grapheme boundaries of `text`, stopping after `limit` characters.
// Returns {characters seen, UTF-16 length they cover}.
std::pair<qsizetype, qsizetype> walk(QStringView text, qsizetype limit)
{
    if (text.isEmpty() || limit <= 0)
        return {0, 0};
    if (isAscii(text)) {
        qsizetype count = 0;
        qsizetype i = 0;
        while (i < text.size() && count < limit) {
            i += (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            ++count;
        }
        return {count, i};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++count;
    }
    return {count, position};
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    return walk(text, text.size()).first;
}

qsizetype graphemePrefixLength(QStringView text, qsizetype count)
{
    return walk(text, count).second;
}

} // namespace quorin
