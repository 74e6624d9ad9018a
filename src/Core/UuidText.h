#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quorin {

// Strict reading of a UUID's canonical text: exactly 36 characters, hyphens
// after the 8th, 12th, 16th and 20th digit, hexadecimal digits in either case.
// Braces, surrounding spaces, missing hyphens and trailing characters are
// refused (QUuid alone would accept some of them).
std::optional<QUuid> parseUuidText(QStringView text);

// The canonical 36-character text in upper or lower case.
QString uuidTextUpper(const QUuid &uuid);
QString uuidTextLower(const QUuid &uuid);

// `count` new random (version 4) UUIDs, ascending in the order of their text.
// Rows given them one after another go into an index on the identifier side by
// side, as they go into the table, rather than each at a random place: a list
// of a million rows then writes each page of that index once. The i-th one's
// first 60 free bits come from the i-th of `count` equal shares of their range
// (a million have more than 100 random bits each).
std::vector<QUuid> ascendingRandomUuids(std::size_t count);

// The canonical text in lower case as 36 bytes and a terminating zero, made
// without allocating (for a million rows bound one after another).
std::array<char, 37> uuidTextLowerBytes(const QUuid &uuid);

} // namespace quorin
