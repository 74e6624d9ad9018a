/*
 * Builds a DragFileError whose ServiceError message is the name of its kind.
 */
#include "Clients/DragFileError.h"

namespace quorin {

// Only two kinds exist, so any kind other than couldNotCreateDirectory is named couldNotWriteFile.
DragFileError::DragFileError(Kind kind)
    : ServiceError(kind == Kind::couldNotCreateDirectory ? QStringLiteral("couldNotCreateDirectory")
                                                         : QStringLiteral("couldNotWriteFile"))
    , m_kind(kind)
{}

} // namespace quorin
