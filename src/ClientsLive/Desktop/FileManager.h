#pragma once

#include <QUrl>

namespace quorin {

// Shows `file` selected in the desktop's file manager: the
// org.freedesktop.FileManager1 ShowItems call on the session bus, made
// without waiting for its answer; when no file manager offers that service
// (or there is no session bus), the folder that holds the file opens with its
// default handler. GUI thread.
void revealInFileManager(const QUrl &file);

} // namespace quorin
