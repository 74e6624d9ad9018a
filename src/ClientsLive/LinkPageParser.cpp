#include "ClientsLive/LinkPageParser.h"

#include "Core/Graphemes.h"
#include "Net/PublicWebUrl.h"

#include <QHash>
#include <QRegularExpression>

namespace quorin {

namespace {

constexpr qsizetype collectedLimit = 2000;
constexpr qsizetype titleLimit = 300;
constexpr qsizetype descriptionLimit = 1000;
constexpr qsizetype siteNameLimit = 120;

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

// The meta values by lower-cased key; the first usable tag of a key wins.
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
        if (const std::optional<QString> text = normalizedMetaText(*content, collectedLimit))
            values.insert(name, *text);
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
    return normalizedMetaText(title.captured(1), titleLimit);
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
    if (!text)
        return std::nullopt;
    QString decoded = *text;
    static const std::pair<const char16_t *, const char16_t *> entities[] = {
        {u"&amp;", u"&"}, {u"&quot;", u"\""}, {u"&#39;", u"'"},  {u"&apos;", u"'"},
        {u"&lt;", u"<"},  {u"&gt;", u">"},    {u"&nbsp;", u" "},
    };
    if (decoded.contains(u'&')) {
        for (const auto &[entity, character] : entities)
            decoded.replace(QString::fromUtf16(entity), QString::fromUtf16(character), Qt::CaseInsensitive);
    }
    // QChar::isSpace is Unicode White_Space, line breaks included.
    const QString collapsed = decoded.simplified();
    if (collapsed.isEmpty())
        return std::nullopt;
    return collapsed.first(graphemePrefixLength(collapsed, maxLength));
}

std::optional<LinkMetadata> parseLinkMetadata(const QString &page, const QUrl &baseURL)
{
    // Every match below skips the regular expression library's own UTF-16
    // check, which would read the rest of the page again on each of the
    // many matches in one tag: the page is checked once here instead.
    const QString html = validUtf16(page);
    const QHash<QString, QString> values = metaValues(html);
    std::optional<QString> title = firstPresent(values, {u"og:title", u"twitter:title"});
    if (!title)
        title = titleElementText(html);

    LinkMetadata metadata;
    metadata.title = normalizedMetaText(title, titleLimit);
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
