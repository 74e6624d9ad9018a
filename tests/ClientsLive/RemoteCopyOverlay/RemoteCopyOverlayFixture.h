/*
 * Shared helpers for the card's view and presenter tests. It provides builders for requests
 * carrying one plain-text representation, an in-memory PNG encoder, and CardServices. CardServices
 * hands out RemoteCopyOverlayActions::Services and actions whose desktop effects are appended to a
 * shared CardRecord. Every callback captures the shared_ptr to the record rather than the
 * CardServices, so the record lives as long as any action or service that may still write to it.
 * Tests drive the card and then read what happened through record().
 */
#pragma once

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"
#include "Domain/PasteboardTypeID.h"
#include "support/FakePasteboard.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// What the incoming-copy card's tests share: requests, and services that
// record what the card asked of the desktop.
namespace quorin::testing {

// Pairs a pasteboard type id with raw bytes, copying the type into a QString.
inline RawRepresentation representation(QLatin1StringView type, const QByteArray &bytes)
{
    return RawRepresentation{QString(type), bytes};
}

// Encodes a solid image as PNG into a byte array. Tests that check the decoded size pass their own
// size, as the view test does with 200 × 100.
inline QByteArray pngBytes(QSize size = QSize(4, 3))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Representations are moved into the request as given, and kind, title and text are set beside
// them. Preview and link metadata are left empty.
inline RemoteCopyOverlayRequest cardRequest(ContentKind kind, QList<RawRepresentation> representations,
                                            std::optional<QString> title = std::nullopt,
                                            std::optional<QString> text = std::nullopt)
{
    RemoteCopyOverlayRequest request;
    request.kind = kind;
    request.title = std::move(title);
    request.textContent = std::move(text);
    request.representations = std::move(representations);
    return request;
}

// The text travels both as a UTF-8 plain-text representation and as textContent, so card code
// reading either one sees the same string.
inline RemoteCopyOverlayRequest textRequest(const QString &text, std::optional<QString> title = std::nullopt)
{
    return cardRequest(ContentKind::text, {representation(PasteboardTypeID::plainText, text.toUtf8())},
                       std::move(title), text);
}

// The address is stored untrimmed in both places, so a blank or padded address reaches the card
// exactly as written.
inline RemoteCopyOverlayRequest linkRequest(const QString &address)
{
    return cardRequest(ContentKind::link, {representation(PasteboardTypeID::plainText, address.toUtf8())}, std::nullopt,
                       address);
}

// Everything the card asked for, in order, as short lines ("open <url>",
// "beep", "close", ...).
struct CardRecord {
    QStringList events;
    // Messages passed to the desktop's showMessage.
    QStringList messages;
    // Mail items the card asked to compose.
    QList<MailItem> mails;
    // Each record owns its own fake pasteboard, which the services expose through
    // FakePasteboard::client.
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // A hook that a test can replace to react to a Quick Look request. The services log "preview"
    // before calling it.
    std::function<void(const QuickLookPreviewRequest &)> preview = [](const QuickLookPreviewRequest &) {};
};

// The card's services over temporary Desktop and Documents folders, with
// the desktop's actions recorded instead of run.
class CardServices {
public:
    // Creates only the two folders that standardFolder can return, inside the temporary root.
    CardServices()
    {
        m_home.mkdir(QStringLiteral("Desktop"));
        m_home.mkdir(QStringLiteral("Documents"));
    }

    QString desktop() const { return QDir(m_root.path()).filePath(QStringLiteral("Desktop")); }
    QString documents() const { return QDir(m_root.path()).filePath(QStringLiteral("Documents")); }

    // The record pointer and both folder paths are copied into the lambdas, so the services keep
    // working after this call returns.
    RemoteCopyOverlayActions::Services services()
    {
        const std::shared_ptr<CardRecord> record = m_record;
        const QString desktopFolder = desktop();
        const QString documentsFolder = documents();
        return RemoteCopyOverlayActions::Services{
            .dragFile = {.temporaryFile = [](const DragFileRequest &) -> QUrl {
                // Every drag that needs a temporary file fails with couldNotWriteFile, so no file
                // is written to disk during tests.
                throw DragFileError(DragFileError::Kind::couldNotWriteFile);
            }},
            .pasteboard = FakePasteboard::client(record->pasteboard),
            .quickLook = {.preview =
                              [record](const QuickLookPreviewRequest &request) {
                                  record->events.append(QStringLiteral("preview"));
                                  record->preview(request);
                              }},
            .onDeleteItem =
                [record](const ID<ClipboardItem> &item) {
                    record->events.append(QStringLiteral("delete ") + item.description());
                },
            .desktop = recordedDesktop(),
            .standardFolder = [desktopFolder, documentsFolder](StandardFolder folder) -> std::optional<QString> {
                // Any folder other than the desktop maps to Documents.
                return folder == StandardFolder::desktop ? desktopFolder : documentsFolder;
            },
        };
    }

    // Desktop actions become event lines, except mail and messages, which go to their own lists so
    // their contents can be compared.
    DesktopActions recordedDesktop()
    {
        const std::shared_ptr<CardRecord> record = m_record;
        return DesktopActions{
            .open = [record](const QUrl &url) { record->events.append(QStringLiteral("open ") + url.toString()); },
            .reveal = [record](const QUrl &url) { record->events.append(QStringLiteral("reveal ") + url.toString()); },
            .composeMail = [record](const MailItem &item) { record->mails.append(item); },
            .beep = [record] { record->events.append(QStringLiteral("beep")); },
            .showMessage = [record](const QString &message) { record->messages.append(message); },
        };
    }

    std::shared_ptr<RemoteCopyOverlayActions> actions(const RemoteCopyOverlayRequest &request)
    {
        return actions(request, services());
    }
    // The close and throw callbacks log "close" and the throw side. Any direction other than left
    // is logged as "throw right".
    std::shared_ptr<RemoteCopyOverlayActions> actions(const RemoteCopyOverlayRequest &request,
                                                      RemoteCopyOverlayActions::Services services)
    {
        const std::shared_ptr<CardRecord> record = m_record;
        return std::make_shared<RemoteCopyOverlayActions>(
            request, std::move(services), [record] { record->events.append(QStringLiteral("close")); },
            [record](UniversalClipboardCardThrowDirection direction) {
                record->events.append(direction == UniversalClipboardCardThrowDirection::left
                                          ? QStringLiteral("throw left")
                                          : QStringLiteral("throw right"));
            });
    }

    CardRecord &record() { return *m_record; }

private:
    QTemporaryDir m_root;
    // Declared after m_root so that it is initialised from the temporary path after the folder
    // exists; swapping the two members would build it from an unconstructed QTemporaryDir.
    QDir m_home{m_root.path()};
    std::shared_ptr<CardRecord> m_record = std::make_shared<CardRecord>();
};

} // namespace quorin::testing
