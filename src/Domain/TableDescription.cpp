/*
 * Builds the quoted, table-qualified column list once, at construction; columnListSql() only
 * returns it.
 */
#include "Domain/TableDescription.h"

namespace quorin {

TableDescription::TableDescription(QLatin1StringView name, std::initializer_list<QLatin1StringView> columns)
    : m_name(name)
    , m_columns(columns)
{
    for (const QLatin1StringView column : m_columns) {
        if (!m_columnListSql.isEmpty())
            m_columnListSql += QLatin1StringView(", ");
        // Example: table items with columns id and text gives "items"."id", "items"."text".
        m_columnListSql += u'"' + QString(m_name) + QLatin1StringView("\".\"") + QString(column) + u'"';
    }
}

} // namespace quorin
