/*
 * Holds one process-wide report handler behind a mutex and falls back to a warning log when the
 * handler is empty.
 */
#include "Dependencies/IssueReporter.h"

#include "Core/Logging.h"

#include <mutex>

namespace quorin {

namespace {

std::mutex handlerMutex;
IssueReporter::Handler &currentHandler()
{
    static IssueReporter::Handler handler;
    return handler;
}

void logReport(const IssueReport &report)
{
    qCWarning(lcIssues).noquote() << "Unimplemented:" << report.name << "("
                                  << report.arguments.join(QStringLiteral(", ")) << ") declared at" << report.file
                                  << ":" << report.line;
}

} // namespace

void IssueReporter::report(const IssueReport &report)
{
    // The handler is copied under the lock and called outside it, so a handler may itself call
    // setHandler() or report() without deadlocking.
    Handler handler;
    {
        const std::lock_guard lock(handlerMutex);
        handler = currentHandler();
    }
    if (handler)
        handler(report);
    else
        logReport(report);
}

IssueReporter::Handler IssueReporter::setHandler(Handler handler)
{
    const std::lock_guard lock(handlerMutex);
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace quorin
