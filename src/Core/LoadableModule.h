#pragma once

#include <QString>
#include <QtGlobal>

namespace quorin {

// A function of a module of Quorin's own (a shared library that only one
// feature needs, opened when that feature is first used rather than at
// start). The module `fileName` is looked for beside the executable, in
// lib/quorin beside the executable's folder (as installed), then at
// `buildPath`, where the build made it (for the tests and benchmarks, whose
// programs live elsewhere). The module stays loaded. Nothing, with what went
// wrong in `error`, when no module loads or it lacks `symbol`.
QFunctionPointer moduleFunction(const QString &fileName, const QString &buildPath, const char *symbol, QString &error);

} // namespace quorin
