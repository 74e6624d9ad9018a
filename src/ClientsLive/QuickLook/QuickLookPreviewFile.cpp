/*
 * Decides which file a preview shows. A file URL already in the request is used as is. Otherwise,
 * one representation is chosen by a fixed priority and written into a private temporary folder for
 * the item, under a name derived from the title. Folder and write failures become QuickLookError
 * kinds.
 */
#include "ClientsLive/QuickLook/QuickLookPreviewFile.h"

#include "ClientsLive/Desktop/DragFileName.h"
#include "Core/AppPaths.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"
#include "Domain/PasteboardTypeID.h"

#include <QDir>
#include <QFileInfo>

namespace quorin::QuickLookPreviewFile {

namespace {

// This stem is used when the title leaves no usable file name.
const QString kFallbackStem = QStringLiteral("Quorin-Preview");

QString withoutExtension(const QString &name)
{
    const qsizetype dot = fileNameExtensionDot(name);
    return dot >= 0 ? name.left(dot) : name;
}

const RawRepresentation *firstOf(const QuickLookPreviewRequest &request, std::initializer_list<QLatin1StringView> types)
{
    // Request order decides, not the order of `types`: with TIFF listed before PNG, the TIFF is
    // returned.
    for (const RawRepresentation &representation : request.representations) {
        for (const QLatin1StringView type : types) {
            if (representation.uti == type)
                return &representation;
        }
    }
    return nullptr;
}

struct Content {
    QByteArray bytes;
    QString extension;
};

Content chooseContent(const QuickLookPreviewRequest &request)
{
    // PNG or TIFF outranks everything else. A thumbnail counts only for image items and is written
    // as .jpg.
    if (const RawRepresentation *picture = firstOf(request, {PasteboardTypeID::png, PasteboardTypeID::tiff}))
        return {picture->data, picture->uti == PasteboardTypeID::png ? QStringLiteral("png") : QStringLiteral("tiff")};
    if (request.kind == ContentKind::image) {
        if (const RawRepresentation *thumbnail = firstOf(request, {PasteboardTypeID::thumbnail}))
            return {thumbnail->data, QStringLiteral("jpg")};
    }
    if (const RawRepresentation *document = firstOf(request, {PasteboardTypeID::rtf, PasteboardTypeID::html}))
        return {document->data,
                document->uti == PasteboardTypeID::rtf ? QStringLiteral("rtf") : QStringLiteral("html")};
    // Absent or empty text ends the search with noPreviewableContent.
    if (request.textContent && !request.textContent->isEmpty())
        return {request.textContent->toUtf8(), QStringLiteral("txt")};
    throw QuickLookError(QuickLookError::Kind::noPreviewableContent);
}

QString itemFolder(const QuickLookPreviewRequest &request)
{
    try {
        // Each item ID gets its own subfolder, so files of different items never share a folder.
        const QString folder = QDir(AppPaths::privateTemporaryFolder(QStringLiteral("QuorinQuickLook")))
                                   .filePath(request.itemID.description());
        ensurePrivateFolder(folder);
        return folder;
    } catch (const PrivateFolderError &) {
        // Only folder errors are translated; any other exception passes through.
        throw QuickLookError(QuickLookError::Kind::couldNotCreateDirectory);
    }
}

} // namespace

std::optional<QUrl> existingFile(const QuickLookPreviewRequest &request)
{
    for (const RawRepresentation &representation : request.representations) {
        if (std::optional<QUrl> url = QuickLookPreviewRequest::fileURL(representation))
            return url;
    }
    return std::nullopt;
}

QString title(const QuickLookPreviewRequest &request, const std::optional<QString> &file)
{
    // A name that is blank after trimming falls through to the title.
    for (const std::optional<QString> &text : {request.name, request.title}) {
        if (const QString trimmed = text.value_or(QString()).trimmed(); !trimmed.isEmpty())
            return trimmed;
    }
    if (file) {
        // cleanPath() drops a trailing separator, so "/a/b/" still yields "b".
        if (const QString component = QFileInfo(QDir::cleanPath(*file)).fileName(); !component.isEmpty())
            return withoutExtension(component);
    }
    return contentKindLabel(request.kind);
}

QString fileName(const QuickLookPreviewRequest &request, const QString &extension)
{
    // Passing no file keeps a written file's name from ever coming from a path.
    QString base = sanitizedFileName(title(request, std::nullopt));
    if (isBlankFileName(base))
        base = kFallbackStem;
    // The title's own extension is dropped first: "notes.txt" with "rtf" gives "notes.rtf".
    return fittedFileName(withoutExtension(base) + u'.' + extension, kFallbackStem);
}

QString findOrWrite(const QuickLookPreviewRequest &request)
{
    // An existing file URL returns at once: no folder is made and nothing is written.
    if (const std::optional<QUrl> file = existingFile(request))
        return file->toLocalFile();
    const Content content = chooseContent(request);
    const QString path = QDir(itemFolder(request)).filePath(fileName(request, content.extension));
    try {
        writePrivateFileAtomically(path, content.bytes);
    } catch (const PrivateFileError &) {
        throw QuickLookError(QuickLookError::Kind::couldNotWriteFile);
    }
    return path;
}

} // namespace quorin::QuickLookPreviewFile
