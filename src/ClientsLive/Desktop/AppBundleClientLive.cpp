#include "ClientsLive/Desktop/AppBundleClientLive.h"

#include "ClientsLive/Desktop/FileManager.h"

#include <QCoreApplication>

namespace quorin {

AppBundleClient liveAppBundleClient()
{
    const QUrl location = QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
    return AppBundleClient{
        .bundleURL = [location] { return location; },
        .showInFinder = [location] { revealInFileManager(location); },
    };
}

} // namespace quorin
