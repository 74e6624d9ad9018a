/*
 * Turns one ClipboardItem into what its card shows: kind label, accent colour, quick-paste badge,
 * character count, summary and body text, plus link fields for links. The constructor takes the
 * body from the preview, then the text content, then the title, whichever is present first. It
 * drops a summary that matches the body under case-insensitive locale collation. parseColorString
 * normalises colour text to "#RRGGBB", and colour items use that result as their accent.
 */
#include "PanelFeature/Cards/CardPresentation.h"

#include "Core/Ascii.h"
#include "Core/CNumber.h"
#include "Core/TrimmedText.h"

#include <QCollator>
#include <QCoreApplication>

namespace quorin {

namespace {

// Text items use this accent, and so do colour items whose text does not parse.
const QString standardGreyAccent = QStringLiteral("#8A8A8E");

bool isHexDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return asciiHexDigitValue(c.unicode()) >= 0; });
}

bool isHorizontalSpace(QChar c)
{
    // Tabs and Unicode space separators count as horizontal space; line breaks do not, so they are
    // not trimmed.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView text)
{
    while (!text.isEmpty() && isHorizontalSpace(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isHorizontalSpace(text.back()))
        text.chop(1);
    return text;
}

// A decimal channel from 0 to 255, as a signed 64-bit reading takes it.
std::optional<int> channel(QStringView piece)
{
    // A piece that does not read as an integer, or lies outside 0 to 255, gives nothing, and that
    // fails the whole colour.
    const std::optional<qint64> value = parseInt64(piece);
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return int(*value);
}

QString hexPair(int value)
{
    // The result is two upper-case digits with zero padding, so 10 gives "0A".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

bool sameUnderLocale(const QString &a, const QString &b)
{
    // The collator is built once per thread from the locale current at first use; later locale
    // changes do not reach it.
    static thread_local QCollator collator = [] {
        QCollator made{QLocale()};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b) == 0;
}

std::optional<QString> countText(qint64 count)
{
    // A count of zero or less shows no text at all.
    if (count <= 0)
        return std::nullopt;
    if (count == 1)
        return QCoreApplication::translate("CardPresentation", "1 character");
    return QCoreApplication::translate("CardPresentation", "%1 characters").arg(count);
}

} // namespace

std::optional<QString> parseColorString(const QString &text)
{
    // Examples: "#abc" gives "#AABBCC", and "#11223344" gives "#112233" with its alpha digits
    // dropped.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'#')) {
        const QStringView digits = QStringView(trimmed).mid(1);
        // An empty digit run passes this check but matches none of the lengths below, so it still
        // gives nothing.
        if (!isHexDigits(digits))
            return std::nullopt;
        if (digits.size() == 3) {
            QString result = QStringLiteral("#");
            for (const QChar c : digits)
                result += QString(2, c.toUpper());
            return result;
        }
        if (digits.size() == 6 || digits.size() == 8)
            return u'#' + digits.left(6).toString().toUpper();
        return std::nullopt;
    }
    // The text is lowered first so that "RGB(" and "Rgba(" match as well.
    const QString lower = trimmed.toLower();
    QStringView inner;
    if (lower.startsWith(u"rgba(") && lower.endsWith(u')'))
        inner = QStringView(lower).mid(5).chopped(1);
    else if (lower.startsWith(u"rgb(") && lower.endsWith(u')'))
        inner = QStringView(lower).mid(4).chopped(1);
    else
        return std::nullopt;
    QList<QStringView> pieces;
    // Empty parts are skipped, so "rgb(1,,2,3)" reads as three channels. Pieces after the third
    // are never checked: "rgba(255, 0, 10, 0.5)" gives "#FF000A".
    for (const QStringView piece : inner.split(u',', Qt::SkipEmptyParts))
        pieces.append(trimmedHorizontally(piece));
    if (pieces.size() < 3)
        return std::nullopt;
    QString result = QStringLiteral("#");
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> value = channel(pieces.at(i));
        if (!value)
            return std::nullopt;
        result += hexPair(*value);
    }
    return result;
}

std::optional<QString> quickPasteBadge(qsizetype index, QuickPasteModifier modifier)
{
    // Only indexes 0 to 8 get a badge, and the shown number is one higher than the index.
    if (index < 0 || index > 8)
        return std::nullopt;
    return symbol(modifier) + u'+' + QString::number(index + 1);
}

CardPresentation::CardPresentation(const ClipboardItem &item, qsizetype index, QuickPasteModifier modifier)
{
    // Images and files show no character count; every other kind does.
    const bool counted = item.kind != ContentKind::image && item.kind != ContentKind::file;
    quickPasteBadge = quorin::quickPasteBadge(index, modifier);
    characterCountText = counted ? countText(item.characterCount) : std::nullopt;
    snippetName = trimmedUnlessBlank(item.name);
    if (item.preview)
        bodyText = *item.preview;
    else if (item.textContent)
        bodyText = *item.textContent;
    else if (item.title)
        bodyText = *item.title;
    summaryText = trimmedUnlessBlank(item.summary);
    // The summary is compared against the trimmed body, so differences in whitespace or letter
    // case alone still count as the same text.
    if (summaryText && sameUnderLocale(*summaryText, bodyText.trimmed()))
        summaryText.reset();
    showsThumbnail = item.kind == ContentKind::image;
    showsColorSwatch = item.kind == ContentKind::color;

    switch (item.kind) {
    case ContentKind::text:
        kindLabel = QCoreApplication::translate("CardPresentation", "Text");
        accentHex = standardGreyAccent;
        break;
    case ContentKind::richText:
        kindLabel = QCoreApplication::translate("CardPresentation", "Rich Text");
        accentHex = QStringLiteral("#E5679E");
        break;
    case ContentKind::image:
        kindLabel = QCoreApplication::translate("CardPresentation", "Image");
        accentHex = QStringLiteral("#4C8DF5");
        break;
    case ContentKind::link:
        kindLabel = QCoreApplication::translate("CardPresentation", "Link");
        accentHex = QStringLiteral("#37B6B0");
        // For links the item's title is shown as the host.
        host = item.title;
        linkTitle = trimmedUnlessBlank(item.linkTitle);
        linkDescription = trimmedUnlessBlank(item.linkDescription);
        linkImageURL = trimmedUnlessBlank(item.linkImageURL);
        linkSiteName = trimmedUnlessBlank(item.linkSiteName);
        break;
    case ContentKind::file:
        kindLabel = QCoreApplication::translate("CardPresentation", "File");
        accentHex = QStringLiteral("#6B7486");
        break;
    case ContentKind::color:
        kindLabel = QCoreApplication::translate("CardPresentation", "Color");
        // A colour item's accent is its own text, parsed; text that does not parse falls back to
        // grey.
        accentHex = parseColorString(bodyText).value_or(standardGreyAccent);
        break;
    }
}

} // namespace quorin
