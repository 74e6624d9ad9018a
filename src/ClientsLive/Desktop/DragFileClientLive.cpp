/*
 * Writes dragged content to a new file that the drag can hand over as a local URL. Each request
 * first makes its own folder inside the private "QuorinDrag" temporary folder, then writes the
 * data there under the name dragFileName() chooses. Lower-level folder and file errors are turned
 * into DragFileError kinds.
 */
#include "ClientsLive/Desktop/DragFileClientLive.h"

#include "ClientsLive/Desktop/DragFileName.h"
#include "Core/AppPaths.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

namespace quorin {

namespace {

QString newRequestFolder()
{
    QString base;
    try {
        // A failure to provide the shared base folder becomes the same error as a failure to make
        // the request's own folder.
        base = AppPaths::privateTemporaryFolder(QStringLiteral("QuorinDrag"));
    } catch (const PrivateFolderError &) {
        throw DragFileError(DragFileError::Kind::couldNotCreateDirectory);
    }
    // A fresh UUID per request keeps two drags with the same file name from meeting in one folder.
    const QString folder = QDir(base).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // mkdir is given mode 0700 directly, so the folder is private from the moment it exists. An
    // existing folder with the same name also makes this fail.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw DragFileError(DragFileError::Kind::couldNotCreateDirectory);
    return folder;
}

} // namespace

DragFileClient liveDragFileClient()
{
    return DragFileClient{
        .temporaryFile = [](const DragFileRequest &request) -> QUrl {
            const QString folder = newRequestFolder();
            // The name comes only from the suggestion and the type; the folder alone keeps it
            // unique.
            const QString path = QDir(folder).filePath(dragFileName(request.suggestedName, request.typeIdentifier));
            try {
                // If this fails, the folder already made is left behind.
                writePrivateFileAtomically(path, request.data);
            } catch (const PrivateFileError &) {
                throw DragFileError(DragFileError::Kind::couldNotWriteFile);
            }
            return QUrl::fromLocalFile(path);
        },
    };
}

} // namespace quorin
