#pragma once

#include "Core/ID.h"
#include "Database/DatabaseValue.h"
#include "Domain/ContentKind.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorin::SqlEncoding {

// Dates are stored as UTC text "yyyy-MM-dd HH:mm:ss.SSS" (always three
// fractional digits, no zone), so text order is time order. Throws
// DateEncodingError for an invalid date or a UTC year outside 0000...9999:
// such text would not read back and would fail every later read.
QString dateText(const QDateTime &date);

// Reads "yyyy-MM-dd HH:mm:ss.SSS" or "yyyy-MM-dd HH:mm:ss" (UTC); any other
// text, or a date that does not exist, is no date.
std::optional<QDateTime> parseDate(QStringView text);

// The SQL form of every field type. Identifiers are lower-case UUID text;
// absent optionals are NULL.
inline DatabaseValue value(const QString &text)
{
    return text;
}
inline DatabaseValue value(const QByteArray &bytes)
{
    return bytes;
}
inline DatabaseValue value(qint64 integer)
{
    return integer;
}
inline DatabaseValue value(ContentKind kind)
{
    return contentKindName(kind);
}
inline DatabaseValue value(const QDateTime &date)
{
    return dateText(date);
}

template<typename Record>
DatabaseValue value(const ID<Record> &id)
{
    return id.rawIdentifier();
}

template<typename T>
DatabaseValue value(const std::optional<T> &optional)
{
    return optional ? value(*optional) : DatabaseValue();
}

} // namespace quorin::SqlEncoding
