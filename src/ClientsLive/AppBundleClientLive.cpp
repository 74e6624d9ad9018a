#include "ClientsLive/AppBundleClientLive.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace quorin {

AppBundleClient liveAppBundleClient()
{
    const QUrl location = QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
    return AppBundleClient{
        .bundleURL = [location] { return location; },
        .showInFinder =
            [location] {
                const QUrl folder = QUrl::fromLocalFile(QFileInfo(location.toLocalFile()).absolutePath());
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
                call << QStringList{location.toString(QUrl::FullyEncoded)} << QString();
                QDBusConnection bus = QDBusConnection::sessionBus();
                if (!bus.isConnected()) {
                    QDesktopServices::openUrl(folder);
                    return;
                }
                auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
                QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher *done) {
                    if (done->isError())
                        QDesktopServices::openUrl(folder);
                    done->deleteLater();
                });
            },
    };
}

} // namespace quorin
