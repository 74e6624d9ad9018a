#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace quorin {

// Strict reading of a UUID's canonical text: exactly 36 characters, hyphens
// after the 8th, 12th, 16th and 20th digit, hexadecimal digits in either case.
// Braces, surrounding spaces, missing hyphens and trailing characters are
// refused (QUuid alone would accept some of them).
std::optional<QUuid> parseUuidText(QStringView text);

// The canonical 36-character text in upper or lower case.
QString uuidTextUpper(const QUuid &uuid);
QString uuidTextLower(const QUuid &uuid);

} // namespace quorin
