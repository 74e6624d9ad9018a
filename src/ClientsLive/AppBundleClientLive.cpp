#include "ClientsLive/AppBundleClientLive.h"

#include "ClientsLive/FileManager.h"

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
