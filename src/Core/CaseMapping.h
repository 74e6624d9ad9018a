#pragma once

#include <QString>
#include <QStringView>

namespace quorin {

// Full Unicode case mapping in ICU's root locale: the same result whatever the
// user's locale, and one character may become several ("ß" upper-cases to "SS").
QString uppercasedFull(QStringView text);
QString lowercasedFull(QStringView text);

} // namespace quorin
