#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace quorin {

namespace {

std::string describe(int code, const QString &message, const QString &sql)
{
    QString text = QStringLiteral("SQLite error %1: %2").arg(code & 0xff).arg(message);
    if (!sql.isEmpty())
        text += QStringLiteral(" - while executing `%1`").arg(sql);
    return text.toStdString();
}

} // namespace

DatabaseError::DatabaseError(int extendedResultCode, const QString &message, const QString &sql)
    : std::runtime_error(describe(extendedResultCode, message, sql))
    , m_extendedResultCode(extendedResultCode)
    , m_message(message)
    , m_sql(sql)
{}

DatabaseError DatabaseError::fromConnection(sqlite3 *connection, int resultCode, const QString &sql)
{
    const int code = connection ? sqlite3_extended_errcode(connection) : resultCode;
    // The connection's code may belong to an older call when `resultCode` came
    // from an API that does not set it (sqlite3_step under some builds).
    const int extended = (code & 0xff) == (resultCode & 0xff) ? code : resultCode;
    const char *message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(resultCode);
    return DatabaseError(extended, QString::fromUtf8(message), sql);
}

} // namespace quorin
