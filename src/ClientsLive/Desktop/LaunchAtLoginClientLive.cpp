/*
 * Keeps the login item as an XDG autostart entry and reports on it. Each client operation reads or
 * changes the file on disk directly, and no state is cached between calls. Enabling installs the
 * icon files first and then writes the entry. Disabling only removes the entry and leaves the
 * icons in place. Every failure is reported as LaunchAtLoginError::serviceFailed, carrying the
 * action, the path and the system's error text.
 */
#include "ClientsLive/Desktop/LaunchAtLoginClientLive.h"

#include "ClientsLive/Desktop/ApplicationEntry.h"
#include "Core/AppIdentity.h"
#include "Core/PrivateFile.h"
#include "Platform/X11/DesktopEntries.h"
#include "SymbolIcons/BrandTile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quorin {

namespace {

// Builds a message of the form "<what> <path>: <strerror text>", such as "Cannot remove P:
// Permission denied".
[[noreturn]] void serviceFailed(const QString &what, const QString &path, int error)
{
    throw LaunchAtLoginError::serviceFailed(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Reads the entry afresh on each call. A missing or unreadable file, an entry that fails to parse,
// Hidden, or autostart switched off all count as disabled.
LaunchAtLoginStatus status(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return LaunchAtLoginStatus::disabled;
    const auto entry = DesktopEntry::parse(file.readAll(), QString::fromLatin1(AppIdentity::applicationId), entryPath);
    if (!entry || entry->hidden || !entry->autostartEnabled)
        return LaunchAtLoginStatus::disabled;
    return LaunchAtLoginStatus::enabled;
}

// The application icon the entry names, at every size of the theme.
void installIcon(const QString &theme)
{
    for (const int size : applicationIconSizes()) {
        const QString path = applicationIconPath(theme, size);
        const QString folder = QFileInfo(path).absolutePath();
        std::error_code error;
        // With an error_code, create_directories reports failures there instead of throwing. A
        // folder that already exists is not an error.
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error)
            serviceFailed(QStringLiteral("Cannot create the folder"), folder, error.value());
        try {
            writePrivateFileAtomically(path, applicationIconPng(size));
        } catch (const PrivateFileError &error) {
            throw LaunchAtLoginError::serviceFailed(
                QStringLiteral("Cannot install the icon: %1").arg(QString::fromLocal8Bit(error.what())));
        }
    }
}

// The icons are written before the entry. If any icon fails, the entry is not written or replaced.
void enable(const AutostartSetup &setup)
{
    if (!setup.iconTheme.isEmpty())
        installIcon(setup.iconTheme);
    const QString folder = QFileInfo(setup.entryPath).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        serviceFailed(QStringLiteral("Cannot create the folder"), folder, error.value());
    try {
        // The entry is written atomically, so an existing entry, including one the user switched
        // off, is replaced whole by an enabled one.
        writePrivateFileAtomically(setup.entryPath, applicationDesktopEntry(setup.executable, true));
    } catch (const PrivateFileError &error) {
        throw LaunchAtLoginError::serviceFailed(
            QStringLiteral("Cannot write the autostart entry: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void disable(const AutostartSetup &setup)
{
    // An entry that is already absent counts as disabled, so only errors other than ENOENT fail.
    if (::unlink(QFile::encodeName(setup.entryPath).constData()) != 0 && errno != ENOENT)
        serviceFailed(QStringLiteral("Cannot remove"), setup.entryPath, errno);
}

} // namespace

AutostartSetup AutostartSetup::standard()
{
    // GenericConfigLocation is the XDG config home, such as ~/.config, under which the autostart
    // folder lies.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return AutostartSetup{
        .entryPath = QDir(config).filePath(
            QStringLiteral("autostart/%1.desktop").arg(QString::fromLatin1(AppIdentity::applicationId))),
        .executable = QCoreApplication::applicationFilePath(),
        .iconTheme = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                         .filePath(QStringLiteral("icons/hicolor")),
        .openFolder = [](const QUrl &folder) { QDesktopServices::openUrl(folder); },
    };
}

LaunchAtLoginClient liveLaunchAtLoginClient(AutostartSetup setup)
{
    // One shared copy of the setup serves all three operations and every copy of the returned
    // client.
    auto shared = std::make_shared<const AutostartSetup>(std::move(setup));
    return LaunchAtLoginClient{
        .status = [shared] { return status(shared->entryPath); },
        .setEnabled = [shared](bool enabled) { enabled ? enable(*shared) : disable(*shared); },
        .openLoginItemsSettings =
            [shared] {
                const QString folder = QFileInfo(shared->entryPath).absolutePath();
                // The folder is created first so there is something to open even before the item
                // was ever enabled. A failure to create it is not reported.
                QDir().mkpath(folder);
                shared->openFolder(QUrl::fromLocalFile(folder));
            },
    };
}

} // namespace quorin
