#include "Core/LoadableModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace quorin {

QFunctionPointer moduleFunction(const QString &fileName, const QString &buildPath, const char *symbol, QString &error)
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        candidates << folder + QLatin1Char('/') + fileName << folder + QStringLiteral("/../lib/quorin/") + fileName;
    }
    candidates << buildPath;
    for (const QString &candidate : candidates) {
        // Never unloaded: the library object going leaves it loaded.
        QLibrary library(candidate);
        if (!library.load()) {
            error = library.errorString();
            continue;
        }
        if (const QFunctionPointer function = library.resolve(symbol))
            return function;
        error = library.errorString();
    }
    return nullptr;
}

} // namespace quorin
