#include "App/QuitOnSignal.h"
#include "AppFeature/AppFeature.h"
#include "ClientsLive/InterpretClientLive.h"
#include "Core/AppIdentity.h"
#include "Dependencies/Dependencies.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(quorin::AppIdentity::applicationName));
    QApplication::setOrganizationDomain(QString::fromLatin1(quorin::AppIdentity::organizationDomain));
    QApplication::setApplicationVersion(quorin::AppIdentity::version());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(quorin::AppIdentity::applicationId));
    // Quorin lives in the tray: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    quorin::Dependencies::setContext(quorin::DependencyContext::live);
    const quorin::QuitOnSignal quitOnSignal;

    int status = 1;
    if (std::unique_ptr<quorin::AppFeature> app = quorin::AppFeature::launch(quorin::nativeInterpretClient())) {
        status = QApplication::exec();
        // Workers and threads stop here, before what they use is destroyed.
        app.reset();
    }
    quorin::Dependencies::reset();
    return status;
}
