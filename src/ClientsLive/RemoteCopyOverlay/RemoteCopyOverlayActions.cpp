#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"

#include "ClientsLive/Desktop/DragFileName.h"
#include "Core/AppPaths.h"
#include "Core/ContinueOn.h"
#include "Core/Graphemes.h"
#include "Core/PrivateFolder.h"
#include "Domain/DragLocations.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/TrackingParameters.h"
#include "Platform/X11/X11ClipboardMapping.h"

#include <QFileInfo>
#include <QMimeData>
#include <QThreadPool>
#include <QtConcurrent>

namespace quorin {

namespace Type = PasteboardTypeID;
using DragLocations::isLineBreak;
using DragLocations::offersPathFromText;
using DragLocations::validUtf8;

namespace {

constexpr qsizetype baseNameLength = 40;

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// The extension of a type, or `fallback` when the system knows none.
QString extensionOr(const QString &type, const QString &fallback)
{
    const QString extension = preferredExtension(type);
    return extension.isEmpty() ? fallback : extension;
}

} // namespace

RemoteCopyOverlayActions::RemoteCopyOverlayActions(
    RemoteCopyOverlayRequest request, Services services, std::function<void()> onClose,
    std::function<void(UniversalClipboardCardThrowDirection direction)> onThrow)
    : m_request(std::move(request))
    , m_services(std::move(services))
    , m_onClose(std::move(onClose))
    , m_onThrow(std::move(onThrow))
{}

PasteboardPayload RemoteCopyOverlayActions::payload() const
{
    PasteboardPayload result;
    for (const RawRepresentation &representation : m_request.representations) {
        if (representation.uti != Type::thumbnail)
            result.representations.append(representation);
    }
    return result;
}

std::optional<QString> RemoteCopyOverlayActions::plainText() const
{
    if (m_request.textContent) {
        const QString trimmed = m_request.textContent->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    for (const RawRepresentation &representation : payload().representations) {
        if (representation.uti != Type::plainText)
            continue;
        if (const auto text = validUtf8(representation.data)) {
            const QString trimmed = text->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> RemoteCopyOverlayActions::webURL() const
{
    return DragLocations::webURL(plainText());
}

std::optional<QUrl> RemoteCopyOverlayActions::fileURL(const std::optional<QString> &text)
{
    return DragLocations::fileURL(text);
}

std::optional<QUrl> RemoteCopyOverlayActions::fileURL(const RawRepresentation &representation)
{
    if (representation.uti != Type::fileURL)
        return std::nullopt;
    return fileURL(validUtf8(representation.data));
}

std::optional<QUrl> RemoteCopyOverlayActions::payloadFileURL() const
{
    for (const RawRepresentation &representation : payload().representations) {
        if (auto url = fileURL(representation))
            return url;
    }
    return std::nullopt;
}

std::optional<RawRepresentation> RemoteCopyOverlayActions::imageRepresentation() const
{
    const QList<RawRepresentation> representations = payload().representations;
    for (const QLatin1StringView type : {Type::png, Type::tiff}) {
        for (const RawRepresentation &representation : representations) {
            if (representation.uti == type)
                return representation;
        }
    }
    return std::nullopt;
}

std::optional<QString> RemoteCopyOverlayActions::baseName(const std::optional<QString> &fallback) const
{
    if (m_request.title) {
        const QString title = m_request.title->trimmed();
        if (!title.isEmpty())
            return title;
    }
    if (const auto text = plainText()) {
        const QStringList lines = nonEmptyLines(*text);
        if (!lines.isEmpty()) {
            const QString first = lines.first().trimmed();
            if (!first.isEmpty())
                return first.left(graphemePrefixLength(first, baseNameLength));
        }
    }
    return fallback;
}

QString RemoteCopyOverlayActions::cleanFileName(const std::optional<QString> &name, const QString &fallback)
{
    const QString cleaned = sanitizedFileName(name);
    // "." and ".." name folders, never a new file.
    return isBlankFileName(cleaned) ? fallback : cleaned;
}

QString RemoteCopyOverlayActions::fileName(const std::optional<QString> &base, const QString &extension)
{
    const QString name = cleanFileName(base, QStringLiteral("Incoming Copy"));
    return fileNameExtensionDot(name) >= 0 ? name : name + u'.' + extension;
}

std::optional<RemoteCopyOverlayActions::SavePayload> RemoteCopyOverlayActions::savePayload() const
{
    if (const auto file = payloadFileURL()) {
        const QString path = file->toLocalFile();
        return SavePayload{cleanFileName(QFileInfo(path).fileName(), QStringLiteral("Incoming File")),
                           IncomingFiles::CopyOf{path}};
    }
    if (const auto image = imageRepresentation()) {
        return SavePayload{
            fileName(baseName(QStringLiteral("Incoming Image")), extensionOr(image->uti, QStringLiteral("png"))),
            image->data};
    }
    if (const auto text = plainText(); text && !text->isEmpty())
        return SavePayload{fileName(baseName(QStringLiteral("Incoming Text")), QStringLiteral("txt")), text->toUtf8()};
    const QList<RawRepresentation> representations = payload().representations;
    if (!representations.isEmpty()) {
        const RawRepresentation &first = representations.first();
        return SavePayload{
            fileName(baseName(QStringLiteral("Incoming Copy")), extensionOr(first.uti, QStringLiteral("data"))),
            first.data};
    }
    return std::nullopt;
}

bool RemoteCopyOverlayActions::hasMailItems() const
{
    if (hasWebURL() || knownFileURL() || savePayload())
        return true;
    const std::optional<QString> text = plainText();
    return text && !text->isEmpty();
}

bool RemoteCopyOverlayActions::canOpenInPreview() const
{
    return m_request.kind == ContentKind::image || payloadFileURL().has_value();
}

bool RemoteCopyOverlayActions::canPerformPrimaryAction() const
{
    switch (m_request.kind) {
    case ContentKind::image:
        return true;
    case ContentKind::link:
        return hasWebURL();
    case ContentKind::text:
    case ContentKind::richText:
    case ContentKind::file:
    case ContentKind::color:
        return false;
    }
    return false;
}

RemoteCopyOverlayActions::DragPayload RemoteCopyOverlayActions::dragPayload() const
{
    DragPayload result;
    result.representations = payload().representations;
    result.fileURL = payloadFileURL();
    if (!result.fileURL) {
        if (const auto fromText = fileURL(plainText()); fromText && offersPathFromText(fromText->toLocalFile()))
            result.fileURL = fromText;
    }
    const bool hasFileRepresentation =
        std::any_of(result.representations.begin(), result.representations.end(),
                    [](const RawRepresentation &representation) { return representation.uti == Type::fileURL; });
    if (result.fileURL && !hasFileRepresentation)
        result.representations.append({QString(Type::fileURL), result.fileURL->toString(QUrl::FullyEncoded).toUtf8()});
    if (result.representations.isEmpty()) {
        if (const auto text = plainText())
            result.representations.append({QString(Type::plainText), text->toUtf8()});
    }
    result.webURL = webURL();
    result.suggestedName = baseName(std::nullopt);
    return result;
}

std::optional<QUrl> RemoteCopyOverlayActions::dragImageFileURL(const DragPayload &payload) const
{
    for (const RawRepresentation &representation : payload.representations) {
        if (representation.uti != Type::png && representation.uti != Type::tiff)
            continue;
        try {
            return m_services.dragFile.temporaryFile(
                DragFileRequest{representation.data, representation.uti, payload.suggestedName});
        } catch (const DragFileError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::unique_ptr<QMimeData> RemoteCopyOverlayActions::dragMimeData() const
{
    const DragPayload drag = dragPayload();
    QList<QUrl> urls;
    std::optional<QString> baseText;
    if (drag.fileURL)
        urls.append(*drag.fileURL);
    else if (const auto image = dragImageFileURL(drag))
        urls.append(*image);
    else if (drag.webURL)
        urls.append(*drag.webURL);
    else
        baseText = plainText();

    const auto formats = X11ClipboardMapping::dragFormats(PasteboardPayload{drag.representations});
    const QString uriList = QStringLiteral("text/uri-list");
    if (!urls.isEmpty()) {
        // The representations' file URIs join the base object's list.
        for (const auto &[format, bytes] : formats.formats) {
            if (format != uriList)
                continue;
            for (const QByteArray &line : bytes.split('\n')) {
                const QUrl url(QString::fromUtf8(line.trimmed()));
                if (!line.trimmed().isEmpty() && url.isValid() && !urls.contains(url))
                    urls.append(url);
            }
        }
    }

    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty())
        data->setUrls(urls);
    else if (baseText)
        data->setText(*baseText);
    data->setData(QString(Type::clipboardItemID), m_request.itemID.description().toUtf8());
    if (formats.text)
        data->setText(*formats.text);
    // The list of the files dragged is the URL list, which may hold the
    // base object's file beside the representations' (it leaves out the
    // file managers' own form of the representations alone).
    const QString copiedFiles = QStringLiteral("x-special/gnome-copied-files");
    for (const auto &[format, bytes] : formats.formats) {
        if ((format != uriList || urls.isEmpty()) && format != copiedFiles)
            data->setData(format, bytes);
    }
    return data;
}

QFuture<void> RemoteCopyOverlayActions::save(StandardFolder folder)
{
    const std::optional<QString> location = m_services.standardFolder(folder);
    const std::optional<SavePayload> saving = savePayload();
    if (!location || !saving)
        return QtFuture::makeReadyFuture();
    QThreadPool *const pool = m_services.savePool ? m_services.savePool : QThreadPool::globalInstance();
    const QFuture<std::optional<QString>> saved =
        QtConcurrent::run(pool, [location = *location, saving = *saving, exists = m_services.fileExists] {
            return IncomingFiles::save(location, saving.fileName, saving.content, exists);
        });
    return continueOn(&m_context, saved, [this](const QFuture<std::optional<QString>> &done) {
        const std::optional<QString> path = done.result();
        if (!path) {
            m_services.desktop.beep();
            return;
        }
        m_lastFileURL = QUrl::fromLocalFile(*path);
    });
}

std::optional<QUrl> RemoteCopyOverlayActions::knownFileURL() const
{
    if (auto file = payloadFileURL())
        return file;
    return m_lastFileURL;
}

QFuture<void> RemoteCopyOverlayActions::withFile(std::function<void(const std::optional<QUrl> &file)> use)
{
    if (const std::optional<QUrl> known = knownFileURL()) {
        use(known);
        return QtFuture::makeReadyFuture();
    }
    const std::optional<SavePayload> saving = savePayload();
    if (!saving) {
        use(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    QThreadPool *const pool = m_services.savePool ? m_services.savePool : QThreadPool::globalInstance();
    const QFuture<std::optional<QString>> exported =
        QtConcurrent::run(pool, [saving = *saving, exists = m_services.fileExists]() -> std::optional<QString> {
            try {
                const QString folder = AppPaths::privateTemporaryFolder(QStringLiteral("QuorinIncoming"));
                return IncomingFiles::save(folder, saving.fileName, saving.content, exists);
            } catch (const PrivateFolderError &) {
                return std::nullopt;
            }
        });
    return continueOn(&m_context, exported, [this, use = std::move(use)](const QFuture<std::optional<QString>> &done) {
        const std::optional<QString> path = done.result();
        // Two asks in flight at once export twice; the first file
        // made stays the one that is used again.
        if (path && !m_lastFileURL)
            m_lastFileURL = QUrl::fromLocalFile(*path);
        use(path ? m_lastFileURL : std::nullopt);
    });
}

void RemoteCopyOverlayActions::performPrimaryAction()
{
    switch (m_request.kind) {
    case ContentKind::image:
        try {
            m_services.quickLook.preview(QuickLookPreviewRequest{
                .itemID = m_request.itemID,
                .kind = ContentKind::image,
                .title = m_request.title,
                .name = std::nullopt,
                .textContent = m_request.textContent,
                .representations = m_request.representations,
            });
        } catch (const QuickLookError &) {
            m_services.desktop.beep();
            return;
        }
        m_onClose();
        return;
    case ContentKind::link:
        if (const auto url = webURL()) {
            m_services.desktop.open(*url);
            m_onClose();
        }
        return;
    case ContentKind::text:
    case ContentKind::richText:
    case ContentKind::file:
    case ContentKind::color:
        return;
    }
}

void RemoteCopyOverlayActions::saveToClipboard()
{
    m_services.pasteboard.write(payload());
}

void RemoteCopyOverlayActions::saveCleanURLToClipboard()
{
    const std::optional<QString> text = plainText();
    if (!text)
        return;
    const std::optional<QString> cleaned = cleanTrackingParameters(*text);
    if (!cleaned)
        return;
    const CleanedRepresentations representations = cleanedTrackingURLRepresentations(payload().representations);
    if (representations.didClean)
        m_services.pasteboard.write(PasteboardPayload{representations.representations});
    else
        m_services.pasteboard.write(PasteboardPayload{{{QString(Type::plainText), cleaned->toUtf8()}}});
}

void RemoteCopyOverlayActions::openLink()
{
    if (const auto url = webURL())
        m_services.desktop.open(*url);
}

QFuture<void> RemoteCopyOverlayActions::composeMail()
{
    if (const auto url = webURL()) {
        m_services.desktop.composeMail(MailItem{MailItem::Kind::link, url->toString(QUrl::FullyEncoded)});
        return QtFuture::makeReadyFuture();
    }
    return withFile([this](const std::optional<QUrl> &file) {
        if (file) {
            m_services.desktop.composeMail(MailItem{MailItem::Kind::file, file->toLocalFile()});
        } else if (const std::optional<QString> text = plainText(); text && !text->isEmpty()) {
            m_services.desktop.composeMail(MailItem{MailItem::Kind::text, *text});
        }
    });
}

QFuture<void> RemoteCopyOverlayActions::openFile()
{
    return withFile([this](const std::optional<QUrl> &file) {
        if (!file)
            return;
        const QString path = file->toLocalFile();
        if (IncomingFiles::mayRunAProgram(path)) {
            m_services.desktop.beep();
            m_services.desktop.showMessage(
                QStringLiteral("“%1” was not opened: it could run a program.").arg(QFileInfo(path).fileName()));
            return;
        }
        m_services.desktop.open(*file);
    });
}

QFuture<void> RemoteCopyOverlayActions::showInFinder()
{
    return withFile([this](const std::optional<QUrl> &file) {
        if (file)
            m_services.desktop.reveal(*file);
    });
}

void RemoteCopyOverlayActions::deleteItem()
{
    m_services.onDeleteItem(m_request.itemID);
    m_onClose();
}

void RemoteCopyOverlayActions::close()
{
    m_onClose();
}

void RemoteCopyOverlayActions::throwCard(UniversalClipboardCardThrowDirection direction)
{
    m_onThrow(direction);
}

} // namespace quorin
