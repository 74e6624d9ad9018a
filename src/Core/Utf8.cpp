/*
 * Decodes bytes as UTF-8 and yields nothing, rather than replacement characters, when any sequence
 * is malformed.
 */
#include "Core/Utf8.h"

#include <QStringDecoder>

namespace quorin {

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error too, instead of bytes held back for
    // more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace quorin
