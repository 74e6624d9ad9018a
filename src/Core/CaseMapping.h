#pragma once

#include <QString>
#include <QStringView>

namespace quorin {

// Full Unicode case mapping in ICU's root locale: the same result whatever the
// user's locale, and one character may become several ("ß" upper-cases to "SS").
QString uppercasedFull(QStringView text);
QString lowercasedFull(QStringView text);

// The first user-perceived character upper-cased, the rest lower-cased.
QString capitalized(QStringView word);
// In every word the first character upper-cased and the rest lower-cased; a
// word starts at the beginning and after each white-space character.
QString titlecased(QStringView text);

} // namespace quorin
