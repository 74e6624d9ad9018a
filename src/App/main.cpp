#include "App/DisplayLoss.h"
#include "App/InstanceChannel.h"
#include "App/QuitOnSignal.h"
#include "AppFeature/AppFeature.h"
#include "ClientsLive/Text/InterpretClientLive.h"
#include "Core/AppIdentity.h"
#include "Core/AppPaths.h"
#include "Core/FreedMemory.h"
#include "Core/InstanceLock.h"
#include "Core/Logging.h"
#include "Core/PrivateFolder.h"
#include "Dependencies/Dependencies.h"
#include "SymbolIcons/BrandTile.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>

namespace {

constexpr auto answerTimeout = std::chrono::seconds(20);

QString instanceLockPath()
{
    return QDir(quorin::AppPaths::dataFolder()).filePath(QStringLiteral("Quorin.lock"));
}

QString instanceSocketPath()
{
    return QDir(quorin::AppPaths::dataFolder()).filePath(QStringLiteral("Quorin.socket"));
}

// One Quorin per history: the lock on a file beside the history database is
// held until the process ends, so two processes never share one history,
// whatever their sessions or runtime folders. False when another instance
// holds it. When the lock cannot be taken at all, Quorin runs (unguarded)
// rather than not at all.
bool holdInstanceLock(std::optional<quorin::InstanceLock> &lock)
{
    try {
        quorin::ensurePrivateFolder(quorin::AppPaths::dataFolder());
        lock = quorin::InstanceLock::acquire(instanceLockPath());
        return lock.has_value();
    } catch (const quorin::PrivateFolderError &error) {
        qCWarning(quorin::lcApp) << "Cannot check for another running Quorin:" << error.what();
    } catch (const quorin::InstanceLock::Error &error) {
        qCWarning(quorin::lcApp) << "Cannot check for another running Quorin:" << error.what();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    quorin::returnLargeBlocksWhenFreed();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(quorin::AppIdentity::applicationName));
    QApplication::setOrganizationDomain(QString::fromLatin1(quorin::AppIdentity::organizationDomain));
    QApplication::setApplicationVersion(quorin::AppIdentity::version());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(quorin::AppIdentity::applicationId));
    // Quorin lives in the tray: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Every window's title bar and Alt+Tab entry.
    QApplication::setWindowIcon(quorin::applicationIcon());

    // Before anything else: a second instance leaves the history alone, and
    // brings the running one forward instead.
    std::optional<quorin::InstanceLock> instanceLock;
    if (!holdInstanceLock(instanceLock)) {
        if (quorin::InstanceChannel::requestShowSettings(instanceSocketPath(), answerTimeout))
            std::fputs("Quorin is already running: its Settings window is open.\n", stderr);
        else
            std::fputs("Quorin is already running.\n", stderr);
        return 0;
    }
    std::optional<quorin::InstanceChannel> channel;
    if (instanceLock)
        channel.emplace(instanceSocketPath());

    quorin::Dependencies::setContext(quorin::DependencyContext::live);
    const quorin::QuitOnSignal quitOnSignal;

    int status = 1;
    std::unique_ptr<quorin::AppFeature> app;
    // Losing the X display ends the program as a quit does, with status 1.
    const quorin::DisplayLoss displayLoss([&app] {
        app.reset();
        quorin::Dependencies::reset();
    });
    if ((app = quorin::AppFeature::launch(quorin::nativeInterpretClient()))) {
        if (channel)
            QObject::connect(&*channel, &quorin::InstanceChannel::showSettingsRequested, &*channel, [&app] {
                if (app)
                    app->showSettings();
            });
        status = QApplication::exec();
        // Workers and threads stop here, before what they use is destroyed.
        app.reset();
    }
    quorin::Dependencies::reset();
    return status;
}
