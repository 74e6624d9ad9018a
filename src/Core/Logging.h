#pragma once

#include <QLoggingCategory>

// One logging category per area, all under the application id
// ("org.quorin.Quorin.capture", ...). Levels: debug -> qCDebug,
// info -> qCInfo, error -> qCWarning, fault -> qCCritical. Debug output is off
// unless enabled through QT_LOGGING_RULES or qtlogging.ini.
namespace quorin {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcImageEnrichment)
Q_DECLARE_LOGGING_CATEGORY(lcPaste)
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
Q_DECLARE_LOGGING_CATEGORY(lcPerf)
Q_DECLARE_LOGGING_CATEGORY(lcSync)
Q_DECLARE_LOGGING_CATEGORY(lcPasteImport)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcHotkeys)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
Q_DECLARE_LOGGING_CATEGORY(lcIssues)

// The text of the exception being handled, for the log line of a catch block
// that ends a failure: what() of a std::exception, else a fixed text.
QString currentExceptionText();

} // namespace quorin
