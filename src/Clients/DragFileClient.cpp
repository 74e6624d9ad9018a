/*
 * Provides DragFileClient's test value, built once on the first call and copied out. Its fallback
 * never writes a file.
 */
#include "Clients/DragFileClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

DragFileClient DragFileClientKey::testValue()
{
    static const DragFileClient placeholder{
        .temporaryFile = placeholderOperation<QUrl, const DragFileRequest &>(
            "DragFileClient.temporaryFile", [] { return QUrl::fromLocalFile(QStringLiteral("/dev/null")); }),
    };
    return placeholder;
}

} // namespace quorin
