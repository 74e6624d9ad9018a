#pragma once

#include "Clients/QuickLookError.h"
#include "Clients/QuickLookPreviewRequest.h"

#include <QString>
#include <QUrl>

#include <optional>

// The file a preview shows, its name and the window's title.
namespace quorin::QuickLookPreviewFile {

// The file the request names: the first "public.file-url" representation
// whose bytes are UTF-8 text that, trimmed, is a file URL. The file's
// existence is not tested. Nothing when there is none.
std::optional<QUrl> existingFile(const QuickLookPreviewRequest &request);

// The title: the request's name, else its title (each trimmed, when not
// empty), else the stem of `file`'s last path component, else a label for
// the item's kind ("Text", "Rich Text", "Image", "Link", "File", "Color").
QString title(const QuickLookPreviewRequest &request, const std::optional<QString> &file);

// The name of a written preview file: the title worked out without a file,
// cleaned by sanitizedFileName() ("Quorin-Preview" when nothing usable is
// left), its extension replaced by `extension` and the whole brought within
// the file system's 255-byte limit.
QString fileName(const QuickLookPreviewRequest &request, const QString &extension);

// The local path of the file to preview: the existing file, or else the
// first of the PNG or TIFF representation, an image's thumbnail, the RTF or
// HTML representation and the text content, written to
// "QuorinQuickLook/<item UUID>/<fileName()>" under the private temporary base
// (folders 0700, the file 0600 and written atomically, replacing an earlier
// file of that name). Throws QuickLookError: noPreviewableContent,
// couldNotCreateDirectory or couldNotWriteFile.
QString findOrWrite(const QuickLookPreviewRequest &request);

} // namespace quorin::QuickLookPreviewFile
