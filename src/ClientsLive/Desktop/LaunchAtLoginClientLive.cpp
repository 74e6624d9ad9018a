#include "ClientsLive/Desktop/LaunchAtLoginClientLive.h"

#include "Core/AppIdentity.h"
#include "Core/PrivateFile.h"
#include "Platform/X11/DesktopEntries.h"
#include "SymbolIcons/BrandTile.h"

#include <QBuffer>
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

// The program as one Exec= argument: double-quoted with the characters that
// are special inside quotes escaped, "%" doubled (field codes), and then the
// string-value escapes of the file format applied.
QString execValue(const QString &program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar ch : program) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
            quoted.append(u'\\');
        quoted.append(ch);
    }
    quoted.append(u'"');
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));

    QString value;
    for (const QChar ch : quoted) {
        switch (ch.unicode()) {
        case '\\':
            value.append(QStringLiteral("\\\\"));
            break;
        case '\n':
            value.append(QStringLiteral("\\n"));
            break;
        case '\t':
            value.append(QStringLiteral("\\t"));
            break;
        case '\r':
            value.append(QStringLiteral("\\r"));
            break;
        default:
            value.append(ch);
            break;
        }
    }
    return value;
}

QByteArray entryText(const QString &program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorin\n"
                          "Exec=%1\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(program), QString::fromLatin1(AppIdentity::applicationId))
        .toUtf8();
}

[[noreturn]] void serviceFailed(const QString &what, const QString &path, int error)
{
    throw LaunchAtLoginError::serviceFailed(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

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
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error)
            serviceFailed(QStringLiteral("Cannot create the folder"), folder, error.value());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        brandTile(size, MenuBarIconStyle::clipboard).save(&buffer, "PNG");
        const QString path = QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(AppIdentity::applicationId));
        try {
            writePrivateFileAtomically(path, png);
        } catch (const PrivateFileError &error) {
            throw LaunchAtLoginError::serviceFailed(
                QStringLiteral("Cannot install the icon: %1").arg(QString::fromLocal8Bit(error.what())));
        }
    }
}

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
        writePrivateFileAtomically(setup.entryPath, entryText(setup.executable));
    } catch (const PrivateFileError &error) {
        throw LaunchAtLoginError::serviceFailed(
            QStringLiteral("Cannot write the autostart entry: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

void disable(const AutostartSetup &setup)
{
    if (::unlink(QFile::encodeName(setup.entryPath).constData()) != 0 && errno != ENOENT)
        serviceFailed(QStringLiteral("Cannot remove"), setup.entryPath, errno);
}

} // namespace

AutostartSetup AutostartSetup::standard()
{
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
    auto shared = std::make_shared<const AutostartSetup>(std::move(setup));
    return LaunchAtLoginClient{
        .status = [shared] { return status(shared->entryPath); },
        .setEnabled = [shared](bool enabled) { enabled ? enable(*shared) : disable(*shared); },
        .openLoginItemsSettings =
            [shared] {
                const QString folder = QFileInfo(shared->entryPath).absolutePath();
                QDir().mkpath(folder);
                shared->openFolder(QUrl::fromLocalFile(folder));
            },
    };
}

} // namespace quorin
