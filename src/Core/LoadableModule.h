#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorin {

// Where a module of Quorin's own is looked for, in order: beside the
// executable, in lib/quorin beside the executable's folder (as installed),
// then at `buildPath`, where the build made it (for the tests and benchmarks,
// whose programs live elsewhere in the build tree). The build path is taken
// only by a program that itself runs from inside `buildRoot`, so an installed
// Quorin never loads a library from wherever its build happened to be.
QStringList moduleCandidates(const QString &fileName, const QString &executablePath, const QString &buildPath,
                             const QString &buildRoot);

// A function of a module of Quorin's own (a shared library that only one
// feature needs, opened when that feature is first used rather than at
// start), looked for as `moduleCandidates` says for the running executable
// (found through /proc/self/exe, so the helper processes, which have no
// application object, find it too). The module stays loaded. Nothing, with
// what went wrong in `error`, when no module loads or it lacks `symbol`.
QFunctionPointer moduleFunction(const QString &fileName, const QString &buildPath, const char *symbol, QString &error);

} // namespace quorin
