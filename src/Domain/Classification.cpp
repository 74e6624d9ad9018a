#include "Domain/Classification.h"

#include "Core/Ascii.h"
#include "Core/CNumber.h"
#include "Core/Graphemes.h"
#include "Core/PercentEncoding.h"
#include "Core/RawUrl.h"
#include "Core/Utf8.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/SortedContentHash.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace quorin {

namespace {

// --- RFC 3986 character classes, for telling a link from other text ---

bool isAsciiAlphaNumeric(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isUnreserved(char16_t c)
{
    return isAsciiAlphaNumeric(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(char16_t c)
{
    return c == u'!' || c == u'$' || c == u'&' || c == u'\'' || c == u'(' || c == u')' || c == u'*' || c == u'+'
           || c == u',' || c == u';' || c == u'=';
}

bool isPathCharacter(char16_t c)
{
    return isUnreserved(c) || isSubDelimiter(c) || c == u':' || c == u'@';
}

// Every character of `part` is allowed, or starts a well-formed "%XX".
template<typename Allowed>
bool conforms(QStringView part, Allowed allowed)
{
    for (const QChar c : part) {
        if (c != u'%' && !allowed(c.unicode()))
            return false;
    }
    return hasValidPercentEscapes(part);
}

bool isValidHost(QStringView host)
{
    if (host.startsWith(u'[')) {
        // IP literal: IPv6 or a future form, brackets included.
        return host.size() > 2 && host.endsWith(u']') && std::all_of(host.begin() + 1, host.end() - 1, [](QChar c) {
                   return isUnreserved(c.unicode()) || isSubDelimiter(c.unicode()) || c == u':';
               });
    }
    return conforms(host, [](char16_t c) { return isUnreserved(c) || isSubDelimiter(c); });
}

bool isAsciiCaseInsensitiveEqual(QStringView text, QLatin1StringView lower)
{
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != lower[i].unicode())
            return false;
    }
    return true;
}

// The host, as written, of an http or https address that is the whole of
// `trimmed`: one unbroken, well-formed token with a non-empty host.
std::optional<QString> linkHost(QStringView trimmed)
{
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const RawUrl url = RawUrl::split(trimmed);
    if (!url.scheme
        || !(isAsciiCaseInsensitiveEqual(*url.scheme, QLatin1StringView("http"))
             || isAsciiCaseInsensitiveEqual(*url.scheme, QLatin1StringView("https"))))
        return std::nullopt;
    const QString host = url.host();
    if (host.isEmpty() || !isValidHost(host))
        return std::nullopt;
    if (const auto userInfo = url.userInfo();
        userInfo && !conforms(*userInfo, [](char16_t c) { return isUnreserved(c) || isSubDelimiter(c) || c == u':'; }))
        return std::nullopt;
    if (const auto port = url.port();
        port && !std::all_of(port->begin(), port->end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const auto isPathOrSlash = [](char16_t c) { return isPathCharacter(c) || c == u'/'; };
    const auto isQueryCharacter = [](char16_t c) { return isPathCharacter(c) || c == u'/' || c == u'?'; };
    if (!conforms(url.path, isPathOrSlash) || (url.query && !conforms(*url.query, isQueryCharacter))
        || (url.fragment && !conforms(*url.fragment, isQueryCharacter)))
        return std::nullopt;
    return host;
}

// --- colour literals ---

// A hexadecimal digit, ASCII or full-width.
bool isHexDigit(char16_t c)
{
    return asciiHexDigitValue(c) >= 0 || (c >= u'\uFF10' && c <= u'\uFF19') || (c >= u'\uFF21' && c <= u'\uFF26')
           || (c >= u'\uFF41' && c <= u'\uFF46');
}

bool startsWithAsciiCaseInsensitive(QStringView text, QLatin1StringView lowerPrefix)
{
    return text.size() >= lowerPrefix.size()
           && isAsciiCaseInsensitiveEqual(text.first(lowerPrefix.size()), lowerPrefix);
}

// Spaces and tabs only: a line break is never trimmed from a component.
QStringView trimmedOfSpacesAndTabs(QStringView piece)
{
    const auto isSpaceOrTab = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (!piece.isEmpty() && isSpaceOrTab(piece.front()))
        piece = piece.sliced(1);
    while (!piece.isEmpty() && isSpaceOrTab(piece.back()))
        piece.chop(1);
    return piece;
}

// Digits with an optional sign, in 0...255: after "-" only zero qualifies.
bool isColorChannel(QStringView piece)
{
    const bool negative = !piece.isEmpty() && piece.front() == u'-';
    if (!piece.isEmpty() && (piece.front() == u'+' || negative))
        piece = piece.sliced(1);
    if (piece.isEmpty())
        return false;
    int magnitude = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return false;
        magnitude = std::min(magnitude * 10 + (c.unicode() - u'0'), 256);
    }
    return negative ? magnitude == 0 : magnitude <= 255;
}

// A number as strtod reads it in the C locale, consuming the whole piece,
// in 0...1. strtod would skip a leading line break; a colour may not have one.
bool isAlphaValue(QStringView piece)
{
    if (piece.isEmpty())
        return false;
    const QChar first = piece.front();
    if (first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r')
        return false;
    const std::optional<double> value = parseDoubleC(piece);
    return value && *value >= 0.0 && *value <= 1.0;
}

// "#" with 3, 6 or 8 hexadecimal digits, or rgb(r, g, b) / rgba(r, g, b, a).
bool isColorLiteral(QStringView trimmed)
{
    if (trimmed.startsWith(u'#')) {
        const QStringView digits = trimmed.sliced(1);
        return (digits.size() == 3 || digits.size() == 6 || digits.size() == 8)
               && std::all_of(digits.begin(), digits.end(), [](QChar c) { return isHexDigit(c.unicode()); });
    }
    if (!trimmed.endsWith(u')'))
        return false;
    QStringView body;
    qsizetype required = 0;
    if (startsWithAsciiCaseInsensitive(trimmed, QLatin1StringView("rgba("))) {
        body = trimmed.sliced(5, trimmed.size() - 6);
        required = 4;
    } else if (startsWithAsciiCaseInsensitive(trimmed, QLatin1StringView("rgb("))) {
        body = trimmed.sliced(4, trimmed.size() - 5);
        required = 3;
    } else {
        return false;
    }
    if (body.count(u',') + 1 != required)
        return false;
    qsizetype index = 0;
    for (const QStringView piece : body.tokenize(u',')) {
        const QStringView value = trimmedOfSpacesAndTabs(piece);
        if (!(index < 3 ? isColorChannel(value) : isAlphaValue(value)))
            return false;
        ++index;
    }
    return true;
}

// --- titles ---

// The last path component of the first file URL, percent-escapes decoded.
std::optional<QString> fileURLTitle(const RawRepresentation &fileURL)
{
    const std::optional<QString> text = decodeUtf8Strict(fileURL.data);
    if (!text)
        return std::nullopt;
    const QUrl url(text->trimmed());
    if (!url.isValid())
        return std::nullopt;
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    QStringView path = encodedPath;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QStringView component = path == u"/" ? path : path.sliced(path.lastIndexOf(u'/') + 1);
    if (component.isEmpty())
        return std::nullopt;
    if (auto decoded = percentDecodedText(component); decoded && !decoded->isEmpty())
        return decoded;
    return component.toString();
}

// --- previews ---

// The collapsed form of `text` (pieces between white space joined by single
// spaces), but no longer than `maxUnits`; `complete` says whether that is all
// of it.
struct CollapsedPrefix {
    QString text;
    bool complete;
};

CollapsedPrefix collapsedPrefix(QStringView text, qsizetype maxUnits)
{
    QString out;
    out.reserve(std::min(text.size(), maxUnits));
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i == n)
            return {out, true};
        if (!out.isEmpty())
            out += u' ';
        const qsizetype start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        const qsizetype room = maxUnits - out.size();
        if (room <= 0 || i - start > room) {
            out += text.sliced(start, std::max<qsizetype>(0, std::min(room, i - start)));
            out.truncate(maxUnits);
            // Never end between the halves of a surrogate pair: the half
            // left would read as a character of its own.
            if (!out.isEmpty() && out.back().isHighSurrogate())
                out.chop(1);
            return {out, false};
        }
        out += text.sliced(start, i - start);
    }
}

// --- content hash ---

// A representation in the hash's order: its type as an index into the
// list of distinct types (a capture has few, a file list a million entries of
// one), and its bytes, not copied.
struct HashEntry {
    qsizetype uti;
    const QByteArray *data;
};

} // namespace

QString collapsedPreview(QStringView text)
{
    // Only the first characters are kept: collapse a growing prefix until the
    // cut falls inside it (a boundary before the prefix's end is final).
    for (qsizetype window = 4096;; window *= 4) {
        const CollapsedPrefix prefix = collapsedPrefix(text, window);
        const qsizetype cut = graphemePrefixLength(prefix.text, maxPreviewCharacterCount);
        if (prefix.complete || cut < prefix.text.size())
            return prefix.text.first(cut);
    }
}

QString truncatedToUTF8ByteBoundary(const QString &text, qsizetype maxBytes)
{
    // How many UTF-16 units fit, code point by code point; then back off to
    // the start of the character that the cut would split.
    qsizetype bytes = 0;
    qsizetype fit = 0;
    const qsizetype n = text.size();
    const char16_t *units = QStringView(text).utf16();
    // ASCII eight units at a time, then unit by unit.
    while (n - fit >= 8 && maxBytes - bytes >= 8) {
        char16_t high = 0;
        for (int k = 0; k < 8; ++k)
            high |= units[fit + k];
        if (high >= 0x80)
            break;
        fit += 8;
        bytes += 8;
    }
    while (fit < n) {
        const char16_t c = text[fit].unicode();
        qsizetype units = 1;
        qsizetype width = 3;
        if (c < 0x80)
            width = 1;
        else if (c < 0x800)
            width = 2;
        else if (QChar::isHighSurrogate(c) && fit + 1 < n && QChar::isLowSurrogate(text[fit + 1].unicode()))
            width = 4, units = 2;
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        fit += units;
    }
    if (fit == n)
        return text;
    return text.first(graphemeBoundaryAtOrBefore(text, fit));
}

QString contentHash(const QList<RawRepresentation> &representations)
{
    QHash<QString, qsizetype> typeIndexes;
    QList<QByteArray> utf8Types;
    std::vector<HashEntry> entries;
    entries.reserve(size_t(representations.size()));
    // The type of the representation before, whose text a run of one type
    // shares (a file list's million entries): looked up once for the run.
    QString lastType;
    qsizetype lastIndex = 0;
    for (const RawRepresentation &representation : representations) {
        const QString &uti = representation.uti;
        if (lastType.isNull() || uti.constData() != lastType.constData() || uti.size() != lastType.size()) {
            auto found = typeIndexes.constFind(uti);
            if (found == typeIndexes.cend()) {
                found = typeIndexes.insert(uti, utf8Types.size());
                utf8Types.append(uti.toUtf8());
            }
            lastType = uti;
            lastIndex = *found;
        }
        entries.push_back({lastIndex, &representation.data});
    }
    // Type identifier, then bytes, both as unsigned byte sequences.
    const auto before = [&](const HashEntry &a, const HashEntry &b) {
        if (a.uti != b.uti) {
            if (const int order = utf8Types[a.uti].compare(utf8Types[b.uti]); order != 0)
                return order < 0;
        }
        return *a.data < *b.data;
    };
    // A list copied in that order already (a file manager's, by name) is
    // found so in one pass, not sorted again.
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
    SortedContentHash digest;
    for (const HashEntry &entry : entries)
        digest.add(utf8Types[entry.uti], *entry.data);
    return digest.finish();
}

std::optional<ClassifiedContent> classify(const QList<RawRepresentation> &representations)
{
    // The list itself is shared when every representation is kept (a file
    // list's million entries are not copied).
    const auto keeps = [](const RawRepresentation &representation) {
        const qsizetype size = representation.data.size();
        return size >= 1 && size <= maxRepresentationByteCount;
    };
    QList<RawRepresentation> kept;
    qint64 byteSize = 0;
    if (std::all_of(representations.cbegin(), representations.cend(), keeps)) {
        kept = representations;
        for (const RawRepresentation &representation : representations)
            byteSize += representation.data.size();
    } else {
        for (const RawRepresentation &representation : representations) {
            if (keeps(representation)) {
                kept.append(representation);
                byteSize += representation.data.size();
            }
        }
    }
    if (kept.isEmpty())
        return std::nullopt;

    const auto firstOfType = [&](QLatin1StringView type) -> const RawRepresentation * {
        const auto found = std::find_if(kept.cbegin(), kept.cend(), [&](const RawRepresentation &representation) {
            return representation.uti == type;
        });
        return found == kept.cend() ? nullptr : &*found;
    };
    const auto anyOf = [&](auto predicate) {
        return std::any_of(kept.cbegin(), kept.cend(),
                           [&](const RawRepresentation &representation) { return predicate(representation.uti); });
    };

    const RawRepresentation *plainText = firstOfType(PasteboardTypeID::plainText);
    const std::optional<QString> text = plainText ? decodeUtf8Strict(plainText->data) : std::nullopt;
    const QStringView trimmed = text ? QStringView(*text).trimmed() : QStringView();

    ContentKind kind;
    std::optional<QString> title;
    if (const RawRepresentation *fileURL = firstOfType(PasteboardTypeID::fileURL)) {
        kind = ContentKind::file;
        title = fileURLTitle(*fileURL);
    } else if (anyOf([](const QString &uti) { return PasteboardTypeID::isImage(uti); })) {
        kind = ContentKind::image;
    } else if (trimmed.isEmpty()) {
        return std::nullopt;
    } else if (auto host = linkHost(trimmed)) {
        kind = ContentKind::link;
        title = std::move(host);
    } else if (isColorLiteral(trimmed)) {
        kind = ContentKind::color;
    } else if (anyOf(
                   [](const QString &uti) { return uti == PasteboardTypeID::rtf || uti == PasteboardTypeID::html; })) {
        kind = ContentKind::richText;
    } else {
        kind = ContentKind::text;
    }

    ClassifiedContent content{kind, std::move(title), std::nullopt, std::nullopt, 0, byteSize, QString(), {}};
    if (text) {
        content.preview = collapsedPreview(*text);
        content.textContent = truncatedToUTF8ByteBoundary(*text, maxTextContentUTF8ByteCount);
        content.characterCount = graphemeCount(*text);
    }
    content.contentHash = contentHash(kept);
    content.representations = std::move(kept);
    return content;
}

} // namespace quorin
