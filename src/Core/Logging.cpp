/*
 * Defines the logging categories declared in the header, each with info and above enabled by
 * default, and a helper that gives the text of the exception currently being handled.
 */
#include "Core/Logging.h"

namespace quorin {

Q_LOGGING_CATEGORY(lcApp, "org.quorin.Quorin.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCapture, "org.quorin.Quorin.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImageEnrichment, "org.quorin.Quorin.image-enrichment", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPaste, "org.quorin.Quorin.paste", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPanel, "org.quorin.Quorin.panel", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPerf, "org.quorin.Quorin.perf", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "org.quorin.Quorin.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPasteImport, "org.quorin.Quorin.PasteImport", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDatabase, "org.quorin.Quorin.database", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "org.quorin.Quorin.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "org.quorin.Quorin.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "org.quorin.Quorin.hotkeys", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServices, "org.quorin.Quorin.services", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIssues, "org.quorin.Quorin.issues", QtInfoMsg)

QString currentExceptionText()
{
    // Rethrows the exception in flight so that its type can be tested. This works only inside a
    // catch block, because a bare throw with no active exception calls std::terminate.
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

} // namespace quorin
