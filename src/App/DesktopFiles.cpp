// Writes what puts Quorin in a desktop's application menu, from the same
// source as the login item's: run by the build and the installation.
//
//   quorin-desktop-files icons THEME        the application icon at every size
//                                           of the hicolor theme at THEME
//   quorin-desktop-files entry FILE PROGRAM the desktop entry that starts
//                                           PROGRAM, written to FILE

#include "ClientsLive/Desktop/ApplicationEntry.h"
#include "SymbolIcons/BrandTile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

bool write(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        std::fprintf(stderr, "quorin-desktop-files: cannot create the folder of %s\n", qPrintable(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()
        || !file.flush()) {
        std::fprintf(stderr, "quorin-desktop-files: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

int usage()
{
    std::fputs("usage: quorin-desktop-files icons THEME | entry FILE PROGRAM\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nor a session: a build or an installation may run without one, where
    // Qt would warn that the runtime folder is missing. This run gets one of
    // its own, private, removed at the end.
    std::optional<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("icons")) {
        for (const int size : quorin::applicationIconSizes()) {
            if (!write(quorin::applicationIconPath(arguments[1], size), quorin::applicationIconPng(size)))
                return 1;
        }
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("entry"))
        return write(arguments[1], quorin::applicationDesktopEntry(arguments[2], false)) ? 0 : 1;
    return usage();
}
