#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorin {

// `bytes` as text when they are valid UTF-8, else nothing. Nothing is replaced
// or dropped: a leading byte order mark stays in the text as U+FEFF.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

} // namespace quorin
