#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace quorin {

// One value as SQLite stores it: NULL (monostate), INTEGER, REAL, TEXT or
// BLOB. Statements bind it directly, for SQL whose parameters are only known
// at run time.
using DatabaseValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

} // namespace quorin
