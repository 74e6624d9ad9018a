/*
 * Finds and loads a shared library at first use. moduleCandidates lists the paths to try, in
 * order, and moduleFunction tries each with QLibrary until one loads and exports the symbol,
 * keeping the last error text otherwise.
 */
#include "Core/LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace quorin {

QStringList moduleCandidates(const QString &fileName, const QString &executablePath, const QString &buildPath,
                             const QString &buildRoot)
{
    QStringList candidates;
    if (!executablePath.isEmpty()) {
        const QString folder = QFileInfo(executablePath).absolutePath();
        candidates << QDir::cleanPath(folder + QLatin1Char('/') + fileName)
                   << QDir::cleanPath(folder + QStringLiteral("/../lib/quorin/") + fileName);
    }
    // The '/' appended to the cleaned root keeps a sibling folder out: with root /a/build, an
    // executable in /a/build2 does not count as inside it.
    const QString root = QDir::cleanPath(buildRoot);
    if (!buildPath.isEmpty() && !buildRoot.isEmpty() && !executablePath.isEmpty()
        && QDir::cleanPath(executablePath).startsWith(root + QLatin1Char('/')))
        candidates << buildPath;
    return candidates;
}

QFunctionPointer moduleFunction(const QString &fileName, const QString &buildPath, const char *symbol, QString &error)
{
    // canonicalFilePath resolves the link to the real executable path, or gives an empty string
    // when it cannot, which leaves the candidate list empty.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString buildRoot = QFileInfo(QStringLiteral(QUORIN_BUILD_ROOT)).canonicalFilePath();
    const QStringList candidates = moduleCandidates(fileName, executable, buildPath, buildRoot);
    // error starts empty when there are candidates. Each failing candidate overwrites it, so on
    // failure it holds the reason for the last one tried.
    error = candidates.isEmpty() ? QStringLiteral("the running program's folder is unknown") : QString();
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
