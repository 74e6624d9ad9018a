#include "Clients/QuickLookError.h"

namespace quorin {

namespace {

QString describe(QuickLookError::Kind kind)
{
    switch (kind) {
    case QuickLookError::Kind::noPreviewableContent:
        return QStringLiteral("noPreviewableContent");
    case QuickLookError::Kind::couldNotCreateDirectory:
        return QStringLiteral("couldNotCreateDirectory");
    case QuickLookError::Kind::couldNotWriteFile:
        return QStringLiteral("couldNotWriteFile");
    case QuickLookError::Kind::couldNotPresent:
        return QStringLiteral("couldNotPresent");
    }
    return {};
}

} // namespace

QuickLookError::QuickLookError(Kind kind) : ServiceError(describe(kind)), m_kind(kind)
{}

} // namespace quorin
