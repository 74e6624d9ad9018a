#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

RecordStoreError::RecordStoreError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
{}

} // namespace quorin
