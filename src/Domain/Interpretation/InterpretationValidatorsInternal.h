#pragma once

// The plausibility tests behind the interpretation rule table, for the table
// and its tests only. Each takes the trimmed input. Characters are
// user-perceived characters, classified by their first scalar; lengths count
// them; fields are the non-empty pieces between white-space characters.

#include <QStringView>

namespace quorin::interpretation {

// A numeric character and a letter, anywhere ("5 km", "½ cup").
bool isQuantityInput(QStringView text);
// 5 or 6 fields, and a "*" or "/" somewhere.
bool isCronInput(QStringView text);
// 10, 13, 16 or 19 characters, all numeric.
bool isEpochInput(QStringView text);
// 3 to 6 fields, a numeric character in the first, and " to " or " in " in
// the lower-cased text padded with a space at each end.
bool isConversionQueryInput(QStringView text);
// A numeric character and one of " + ", " - ", " * ", " / ", "%", "<<", ">>", "^".
bool isExpressionInput(QStringView text);
// A "0x"/"0X" prefix; or a separator (space, ":", ",") and at least four
// hexadecimal digits (full-width ones included).
bool isHexInput(QStringView text);
// At least 8 characters, a multiple of 4; every scalar a letter, mark or
// number, or one of "+/=_-"; and it ends with "=" or holds "+" or "/".
bool isBase64Input(QStringView text);
// Every character one of "rwxstST-ldbcps" (the empty text passes).
bool hasOnlyPermissionCharacters(QStringView text);
// Every character a letter (the empty text passes).
bool hasOnlyLetters(QStringView text);
// One field with the currency against the amount: "$5", "5€", "usd5", "5EUR".
bool isAttachedCurrencyAmount(QStringView field);
// An optional sign, digits with ".", "," or "_" anywhere, an optional amount
// suffix (k, m, b in either case).
bool isCurrencyAmount(QStringView text);

} // namespace quorin::interpretation
