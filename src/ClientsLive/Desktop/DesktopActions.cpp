/*
 * Wires each desktop operation to a system tool. Except for the mail lookup, each call returns
 * without waiting for or reporting a result.
 */
#include "ClientsLive/Desktop/DesktopActions.h"

#include "ClientsLive/Desktop/FileManager.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QToolTip>

namespace quorin {

DesktopActions liveDesktopActions()
{
    return DesktopActions{
        .open = [](const QUrl &url) { QDesktopServices::openUrl(url); },
        .reveal = [](const QUrl &file) { revealInFileManager(file); },
        .composeMail =
            [](const MailItem &item) {
                // The PATH search happens on every call, so installing xdg-email later takes
                // effect without a restart.
                const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
                if (program.isEmpty())
                    return;
                // Links and text both become the mail's body; only a file is attached.
                const QString option =
                    item.kind == MailItem::Kind::file ? QStringLiteral("--attach") : QStringLiteral("--body");
                // The argument list goes straight to the program, not through a shell, so a value
                // with spaces or quotes stays one argument.
                QProcess::startDetached(program, {option, item.value});
            },
        .beep = [] { QApplication::beep(); },
        .showMessage = [](const QString &message) { QToolTip::showText(QCursor::pos(), message); },
    };
}

} // namespace quorin
