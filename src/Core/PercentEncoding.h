#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// Percent-encoding (RFC 3986, section 2.1), strict: every "%" must start a
// "%XX" sequence of two hexadecimal digits. "+" is an ordinary character.

// Whether every "%" in `text` starts a well-formed "%XX" sequence.
bool hasValidPercentEscapes(QStringView text);

// The bytes of `encoded` with each "%XX" replaced by its byte; nothing when a
// "%" is not followed by two hexadecimal digits.
std::optional<QByteArray> percentDecoded(QByteArrayView encoded);

// `text` (taken as UTF-8) percent-decoded and read back as UTF-8; nothing when
// an escape is malformed or the decoded bytes are not valid UTF-8.
std::optional<QString> percentDecodedText(QStringView text);

} // namespace quorin
