#include "ClientsLive/Web/LinkPageParser.h"

#include "ClientsLive/Web/HtmlNamedReference.h"
#include "Core/Graphemes.h"
#include "Net/PublicWebUrl.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorin {

namespace {

constexpr qsizetype titleLimit = 300;
constexpr qsizetype descriptionLimit = 1000;
constexpr qsizetype siteNameLimit = 120;
// The longest numeric character reference read, leading zeros included.
constexpr qsizetype referenceLimit = 32;

constexpr QRegularExpression::PatternOptions unicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &metaPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral("<meta\\b[^>]*>"),
                                    unicode | QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The patterns that run at one position only are wrapped in "\G(?:...)":
// anchored by the pattern itself, they keep the compiled (JIT) matcher, which
// an anchoring match option would turn off.
QRegularExpression anchored(const char16_t *pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression compiled(QStringLiteral("\\G(?:") + QString::fromUtf16(pattern) + u')', options);
    compiled.optimize();
    return compiled;
}

const QRegularExpression &titlePattern()
{
    static const QRegularExpression pattern =
        anchored(uR"(<title\b[^>]*>(.*?)</title>)",
                 unicode | QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Where a title element may start; the title pattern then runs anchored there.
const QRegularExpression &titleStartPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral("<title\\b"), unicode | QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

const QRegularExpression &attributePattern()
{
    static const QRegularExpression pattern =
        anchored(uR"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))re", unicode);
    return pattern;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isNameStart(QChar c)
{
    return isAsciiLetter(c) || c == u'_' || c == u':';
}

bool isNameCharacter(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool allDigits(QStringView text, int base)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [base](QChar c) { return digitValue(c, base) >= 0; });
}

// The code point of a numeric reference's digits, U+FFFD for one that names
// no character (zero, a surrogate, beyond U+10FFFF).
char32_t referencedCodePoint(QStringView digits, int base)
{
    char32_t value = 0;
    for (const QChar digit : digits) {
        value = value * char32_t(base) + char32_t(digitValue(digit, base));
        if (value > 0x10FFFF)
            return QChar::ReplacementCharacter;
    }
    if (value == 0 || QChar::isSurrogate(value))
        return QChar::ReplacementCharacter;
    return value;
}

// Where a text was written: HTML reads an older name without its ";" in
// both, except that in an attribute's value one followed by "=" or a letter
// or digit stays as written ("?a=1&copy=2").
enum class ReferencePlace { attributeValue, elementText };

// Text with its character references decoded in one pass, so that
// "&amp;lt;" gives "&lt;": the named ones as HTML reads them and numeric ones
// in decimal or hexadecimal, each ended by ";". Anything else stays.
QString decodedReferences(QStringView text, ReferencePlace place)
{
    QString decoded;
    qsizetype copied = 0;
    for (qsizetype ampersand = text.indexOf(u'&'); ampersand >= 0; ampersand = text.indexOf(u'&', ampersand + 1)) {
        // A reference is short: it is looked for close by only, so a text of
        // many "&" costs no more than any other.
        const QStringView after =
            text.sliced(ampersand + 1).first(std::min<qsizetype>(referenceLimit, text.size() - ampersand - 1));
        QString replacement;
        qsizetype end = 0;
        if (after.startsWith(u'#')) {
            const qsizetype length = after.indexOf(u';');
            if (length < 0)
                continue;
            const QStringView name = after.first(length);
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const QStringView digits = name.sliced(hex ? 2 : 1);
            if (!allDigits(digits, hex ? 16 : 10))
                continue;
            const char32_t codePoint = referencedCodePoint(digits, hex ? 16 : 10);
            replacement = QString::fromUcs4(&codePoint, 1);
            end = ampersand + 1 + length + 1;
        } else {
            const std::optional<HtmlNamedReference> reference = htmlNamedReferenceAt(text.sliced(ampersand + 1));
            if (!reference)
                continue;
            end = ampersand + 1 + reference->length;
            if (!reference->terminated && place == ReferencePlace::attributeValue && end < text.size()
                && (text[end] == u'=' || isAsciiLetter(text[end]) || (text[end] >= u'0' && text[end] <= u'9')))
                continue;
            replacement = reference->characters;
        }
        decoded += text.sliced(copied, ampersand - copied);
        decoded += replacement;
        copied = end;
        ampersand = end - 1;
    }
    if (copied == 0)
        return text.toString();
    decoded += text.sliced(copied);
    return decoded;
}

// A value as shown (see normalizedMetaText), read as written in `place`.
std::optional<QString> shownText(const std::optional<QString> &text, ReferencePlace place, qsizetype maxLength)
{
    if (!text)
        return std::nullopt;
    // QChar::isSpace is Unicode White_Space, line breaks included.
    const QString collapsed = decodedReferences(*text, place).simplified();
    if (collapsed.isEmpty())
        return std::nullopt;
    return collapsed.first(graphemePrefixLength(collapsed, maxLength));
}

// The attributes of one meta tag, names lower-cased, values as written; a
// later attribute of a name replaces an earlier one.
//
// Equivalent to every match of the attribute pattern over the tag, without
// its cost on a long name: a match that fails at a name's first character
// fails at every later character of that name too (the name runs to the same
// end and the rest is the same), so the search goes on after the name
// instead of retrying inside it.
QHash<QString, QString> attributes(QStringView tag)
{
    QHash<QString, QString> found;
    const QRegularExpression &pattern = attributePattern();
    const QStringView subject = tag;
    qsizetype position = 0;
    while (position < subject.size()) {
        if (!isNameStart(subject[position])) {
            ++position;
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(subject, position, QRegularExpression::NormalMatch,
                                                            QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch()) {
            while (position < subject.size() && isNameCharacter(subject[position]))
                ++position;
            continue;
        }
        QString value;
        for (int group = 2; group <= 4; ++group) {
            if (match.capturedStart(group) >= 0) {
                value = match.captured(group);
                break;
            }
        }
        found.insert(match.captured(1).toLower(), value);
        position = match.capturedEnd(0);
    }
    return found;
}

// The meta values by lower-cased key, as written; the first usable tag of a
// key wins.
QHash<QString, QString> metaValues(const QString &html)
{
    QHash<QString, QString> values;
    // A meta tag ends at a ">", so none starts after the last one. Searching
    // only up to it, every tag that starts matches, and no search runs to the
    // end of the page and back again for each unclosed "<meta".
    const qsizetype lastClose = html.lastIndexOf(u'>');
    if (lastClose < 0)
        return values;
    const QStringView searched = QStringView(html).first(lastClose + 1);
    for (qsizetype position = 0;;) {
        const QRegularExpressionMatch tag = metaPattern().match(searched, position, QRegularExpression::NormalMatch,
                                                                QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!tag.hasMatch())
            break;
        position = tag.capturedEnd(0);
        const QHash<QString, QString> attributesOfTag = attributes(tag.capturedView(0));
        auto key = attributesOfTag.constFind(QStringLiteral("property"));
        if (key == attributesOfTag.cend())
            key = attributesOfTag.constFind(QStringLiteral("name"));
        if (key == attributesOfTag.cend())
            continue;
        const QString name = key->toLower();
        if (values.contains(name))
            continue;
        const auto content = attributesOfTag.constFind(QStringLiteral("content"));
        if (content == attributesOfTag.cend())
            continue;
        // Kept as written: the value is decoded once, when it is chosen.
        if (normalizedMetaText(*content, 1))
            values.insert(name, *content);
    }
    return values;
}

std::optional<QString> titleElementText(const QString &html)
{
    // Only the first "<title" can give the first match: a later start has
    // its ">" at or after the first one's, and so no closing tag where the
    // first had none. One anchored match there settles it.
    const QRegularExpressionMatch start = titleStartPattern().match(
        html, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!start.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch title =
        titlePattern().match(html, start.capturedStart(0), QRegularExpression::NormalMatch,
                             QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!title.hasMatch())
        return std::nullopt;
    const QString text = title.captured(1);
    if (!shownText(text, ReferencePlace::elementText, 1))
        return std::nullopt;
    return text;
}

std::optional<QString> firstPresent(const QHash<QString, QString> &values, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *key : keys) {
        const auto found = values.constFind(QString::fromUtf16(key));
        if (found != values.cend())
            return *found;
    }
    return std::nullopt;
}

std::optional<QString> resolvedImage(const std::optional<QString> &value, const QUrl &baseURL)
{
    if (!value)
        return std::nullopt;
    const QUrl relative(*value);
    if (!relative.isValid())
        return std::nullopt;
    const QUrl absolute = baseURL.resolved(relative);
    const QString text = absolute.toString(QUrl::FullyEncoded);
    if (!absolute.isValid() || !isPublicWebURL(text))
        return std::nullopt;
    return text;
}

// `text` with every unpaired surrogate replaced by U+FFFD.
QString validUtf16(const QString &text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    QString repaired = text;
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        const QChar c = repaired[i];
        if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            repaired[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

} // namespace

std::optional<QString> normalizedMetaText(const std::optional<QString> &text, qsizetype maxLength)
{
    return shownText(text, ReferencePlace::attributeValue, maxLength);
}

std::optional<LinkMetadata> parseLinkMetadata(const QString &page, const QUrl &baseURL)
{
    // Every match below skips the regular expression library's own UTF-16
    // check, which would read the rest of the page again on each of the
    // many matches in one tag: the page is checked once here instead.
    const QString html = validUtf16(page);
    const QHash<QString, QString> values = metaValues(html);
    LinkMetadata metadata;
    if (const std::optional<QString> title = firstPresent(values, {u"og:title", u"twitter:title"}))
        metadata.title = normalizedMetaText(title, titleLimit);
    else
        metadata.title = shownText(titleElementText(html), ReferencePlace::elementText, titleLimit);
    metadata.description = normalizedMetaText(
        firstPresent(values, {u"og:description", u"twitter:description", u"description"}), descriptionLimit);
    metadata.siteName = normalizedMetaText(firstPresent(values, {u"og:site_name"}), siteNameLimit);
    metadata.imageURL = resolvedImage(
        firstPresent(values, {u"og:image:secure_url", u"og:image", u"twitter:image", u"twitter:image:src"}), baseURL);
    if (metadata.isEmpty())
        return std::nullopt;
    return metadata;
}

} // namespace quorin
