/*
 * Builds per-user folders named after the application under the XDG standard locations. It also
 * builds a temporary base that prefers the runtime directory. Both temporary functions pass their
 * result through ensurePrivateFolder on every call.
 */
#include "Core/AppPaths.h"

#include "Core/AppIdentity.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace quorin::AppPaths {

namespace {

QString underLocation(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(QString::fromLatin1(AppIdentity::applicationName));
}

} // namespace

QString dataFolder()
{
    return underLocation(QStandardPaths::GenericDataLocation);
}

QString cacheFolder()
{
    return underLocation(QStandardPaths::GenericCacheLocation);
}

QString configFolder()
{
    return underLocation(QStandardPaths::GenericConfigLocation);
}

QString privateTemporaryBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base;
    // The runtime directory is used only when set, absolute and an existing directory. Otherwise
    // the uid in the name separates users sharing the temporary directory; uid 1000 gives
    // "Quorin-1000".
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        base = QDir(runtime).filePath(QString::fromLatin1(AppIdentity::applicationName));
    else
        base = QDir(QDir::tempPath()).filePath(QStringLiteral("Quorin-%1").arg(::getuid()));
    ensurePrivateFolder(base);
    return base;
}

QString privateTemporaryFolder(const QString &name)
{
    const QString folder = QDir(privateTemporaryBase()).filePath(name);
    // privateTemporaryBase runs first, so the parent is made private before the child is created
    // under it.
    ensurePrivateFolder(folder);
    return folder;
}

} // namespace quorin::AppPaths
