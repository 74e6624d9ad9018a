#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace quorin {

// One thing handed to a new mail: a link or a text for its body, or a file
// to attach.
struct MailItem {
    enum class Kind { link, file, text };
    Kind kind = Kind::text;
    // The address for a link, the local path for a file, else the text.
    QString value;

    friend bool operator==(const MailItem &, const MailItem &) = default;
};

// What the incoming-copy card asks of the desktop. Tests replace each
// operation. GUI thread.
struct DesktopActions {
    // Opens a web address or a file with its default application.
    std::function<void(const QUrl &url)> open;
    // Shows a file selected in the file manager.
    std::function<void(const QUrl &file)> reveal;
    // Starts a new mail holding the item; does nothing without a mail tool.
    std::function<void(const MailItem &item)> composeMail;
    // The system beep.
    std::function<void()> beep;
    // A short message near the pointer, taking no focus.
    std::function<void(const QString &message)> showMessage;
};

// The desktop's own tools: QDesktopServices::openUrl, the file manager's
// ShowItems (revealInFileManager), xdg-email started detached with an
// argument list (--attach FILE for a file, --body TEXT otherwise; nothing
// when it is not installed), QApplication::beep() and a tooltip at the
// pointer.
DesktopActions liveDesktopActions();

} // namespace quorin
