#include "ClientsLive/Desktop/DragFileName.h"

#include "Domain/Classification.h"
#include "Platform/X11/X11ClipboardMapping.h"

#include <QMimeDatabase>
#include <QStringList>

#include <utility>

namespace quorin {

namespace {

constexpr qsizetype kMaxNameBytes = 255; // NAME_MAX of Linux file systems
const QString kFallbackBase = QStringLiteral("Quorin-Drag");

bool isSeparator(char32_t ucs4)
{
    if (ucs4 == U'/' || ucs4 == U':')
        return true;
    // Line breaks, then control (Cc) and format (Cf) characters.
    if ((ucs4 >= 0x0a && ucs4 <= 0x0d) || ucs4 == 0x85 || ucs4 == 0x2028 || ucs4 == 0x2029)
        return true;
    const QChar::Category category = QChar::category(ucs4);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

qsizetype utf8Length(QStringView text)
{
    return text.toUtf8().size();
}

} // namespace

qsizetype fileNameExtensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && dot < name.size() - 1 ? dot : -1;
}

bool isBlankFileName(const QString &name)
{
    return name.isEmpty() || name == u"." || name == u"..";
}

QString fittedFileName(const QString &name, const QString &fallbackStem)
{
    if (utf8Length(name) <= kMaxNameBytes)
        return name;
    const qsizetype dot = fileNameExtensionDot(name);
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    const qsizetype extensionBytes = utf8Length(extension);
    if (extensionBytes >= kMaxNameBytes) // no room for a stem: not a real extension
        return truncatedToUTF8ByteBoundary(name, kMaxNameBytes);
    const QString stem =
        truncatedToUTF8ByteBoundary(name.left(dot >= 0 ? dot : name.size()), kMaxNameBytes - extensionBytes);
    // A single character longer than the room left (a long run of combining
    // marks) leaves no stem at all.
    return (stem.isEmpty() ? fallbackStem : stem) + extension;
}

QString sanitizedFileName(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    QStringList pieces;
    QString piece;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        char32_t ucs4 = trimmed.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(ucs4) && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(trimmed.at(i), trimmed.at(i + 1));
            length = 2;
        }
        if (isSeparator(ucs4)) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(QStringView(trimmed).mid(i, length));
        }
        i += length - 1;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char('-'));
}

QString preferredExtension(const QString &typeIdentifier)
{
    // The type's clipboard targets name its MIME types (other identifiers
    // stand for themselves, as on the clipboard); the first one the MIME
    // database knows gives the extension.
    QList<QByteArray> targets = X11ClipboardMapping::readTargets(typeIdentifier);
    if (targets.isEmpty())
        targets.append(typeIdentifier.toUtf8());
    const QMimeDatabase database;
    for (const QByteArray &target : std::as_const(targets)) {
        const QMimeType type = database.mimeTypeForName(QString::fromUtf8(target));
        if (type.isValid())
            return type.preferredSuffix();
    }
    return QString();
}

QString dragFileName(const std::optional<QString> &suggestedName, const QString &typeIdentifier)
{
    QString base = sanitizedFileName(suggestedName);
    if (isBlankFileName(base))
        base = kFallbackBase;
    if (fileNameExtensionDot(base) >= 0)
        return fittedFileName(base, kFallbackBase);
    const QString extension = preferredExtension(typeIdentifier);
    return fittedFileName(extension.isEmpty() ? base : base + u'.' + extension, kFallbackBase);
}

} // namespace quorin
