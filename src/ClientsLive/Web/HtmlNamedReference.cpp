#include "ClientsLive/Web/HtmlNamedReference.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace quorin {

namespace {

struct NamedReferenceRow {
    std::uint16_t nameStart;
    std::uint8_t nameLength;
    // One of the older names that HTML also reads without its ";".
    bool withoutSemicolon;
    char32_t first;
    char16_t second;
};

#include "ClientsLive/Web/HtmlNamedReferenceTable.inc"

// The longest name of the list; the older names are at most six long.
constexpr qsizetype longestName = 32;
constexpr qsizetype longestOlderName = 6;

std::string_view nameOf(const NamedReferenceRow &row)
{
    return std::string_view(namedReferenceNames + row.nameStart, row.nameLength);
}

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The row named exactly `name` (at most `longestName` ASCII letters and
// digits).
const NamedReferenceRow *rowNamed(QStringView name)
{
    std::array<char, longestName> buffer{};
    std::transform(name.begin(), name.end(), buffer.begin(), [](QChar c) { return char(c.unicode()); });
    const std::string_view ascii(buffer.data(), static_cast<std::size_t>(name.size()));
    const auto *row = std::lower_bound(
        std::begin(namedReferenceRows), std::end(namedReferenceRows), ascii,
        [](const NamedReferenceRow &entry, std::string_view wanted) { return nameOf(entry) < wanted; });
    if (row == std::end(namedReferenceRows) || nameOf(*row) != ascii)
        return nullptr;
    return row;
}

HtmlNamedReference referenceOf(const NamedReferenceRow &row, qsizetype length, bool terminated)
{
    QString characters = QString::fromUcs4(&row.first, 1);
    if (row.second != 0)
        characters += QChar(row.second);
    return HtmlNamedReference{.length = length, .characters = characters, .terminated = terminated};
}

} // namespace

std::optional<HtmlNamedReference> htmlNamedReferenceAt(QStringView afterAmpersand)
{
    // Every name is ASCII letters and digits, so a name with its ";" can only
    // be the whole run of them; a shorter match is one of the older names
    // without it.
    qsizetype run = 0;
    const qsizetype limit = std::min(afterAmpersand.size(), longestName + 1);
    while (run < limit && isAsciiAlphanumeric(afterAmpersand[run]))
        ++run;
    if (run == 0)
        return std::nullopt;
    if (run <= longestName && run < afterAmpersand.size() && afterAmpersand[run] == u';') {
        if (const NamedReferenceRow *row = rowNamed(afterAmpersand.first(run)))
            return referenceOf(*row, run + 1, true);
    }
    for (qsizetype length = std::min(run, longestOlderName); length > 0; --length) {
        const NamedReferenceRow *row = rowNamed(afterAmpersand.first(length));
        if (row && row->withoutSemicolon)
            return referenceOf(*row, length, false);
    }
    return std::nullopt;
}

} // namespace quorin
