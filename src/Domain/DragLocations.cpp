/*
 * Helpers that decide whether dragged text names a local file or a web address. Both URL readers
 * first demand one trimmed, non-empty line, then parse it strictly.
 */
#include "Domain/DragLocations.h"

#include "Core/RawUrl.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace quorin::DragLocations {

namespace {

// The text trimmed, when that is one line and not empty.
std::optional<QString> singleLine(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || hasLineBreak(trimmed))
        return std::nullopt;
    return trimmed;
}

} // namespace

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF, VT, FF and CR (0x0a to 0x0d), NEL, and the Unicode line and paragraph separators.
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool hasLineBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

std::optional<QString> validUtf8(const QByteArray &bytes)
{
    // Stateless, so each call starts fresh; any invalid sequence makes the whole result absent,
    // while empty bytes give an empty string.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QUrl> fileURL(const std::optional<QString> &text)
{
    const std::optional<QString> line = singleLine(text);
    if (!line)
        return std::nullopt;
    const QString &trimmed = *line;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile())
        return url;
    // mid(1) keeps the slash, so "~/a.txt" becomes the home path followed by "/a.txt".
    if (trimmed.startsWith(u"~/"))
        return QUrl::fromLocalFile(QDir::homePath() + trimmed.mid(1));
    if (trimmed.startsWith(u'/'))
        return QUrl::fromLocalFile(trimmed);
    return std::nullopt;
}

bool offersPathFromText(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // Checks both the cleaned path and the resolved one, so a hidden component reached through a
    // symbolic link, such as /home/u/.config/f, is rejected as well.
    for (const QString &written : {QDir::cleanPath(path), info.canonicalFilePath()}) {
        const QStringList components = written.split(u'/', Qt::SkipEmptyParts);
        if (written.isEmpty() || std::any_of(components.begin(), components.end(), [](const QString &component) {
                return component.startsWith(u'.');
            }))
            return false;
    }
    return true;
}

std::optional<QUrl> webURL(const std::optional<QString> &text)
{
    const std::optional<QString> line = singleLine(text);
    if (!line)
        return std::nullopt;
    const QString &trimmed = *line;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const RawUrl parts = RawUrl::split(trimmed);
    const QString scheme = parts.scheme.value_or(QString()).toLower();
    if ((scheme != u"http" && scheme != u"https") || parts.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace quorin::DragLocations
