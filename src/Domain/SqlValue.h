#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace quorin {

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

} // namespace quorin
