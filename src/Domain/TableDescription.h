#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <initializer_list>

namespace quorin {

// A record's table: its name and its columns in declared order. Every column
// is writable, `id` included, and `id` is the primary key. Queries that yield
// a record select `columnListSql()`, never a bare `*`: the physical column
// order of a table may differ from the declared order.
class TableDescription {
public:
    TableDescription(QLatin1StringView name, std::initializer_list<QLatin1StringView> columns);

    QLatin1StringView name() const noexcept { return m_name; }
    const QList<QLatin1StringView> &columns() const noexcept { return m_columns; }
    qsizetype columnCount() const noexcept { return m_columns.size(); }
    static constexpr QLatin1StringView primaryKey{"id"};

    // "table"."column" for each column in declared order, joined by ", ".
    const QString &columnListSql() const noexcept { return m_columnListSql; }

private:
    QLatin1StringView m_name;
    QList<QLatin1StringView> m_columns;
    QString m_columnListSql;
};

} // namespace quorin
