#pragma once

#include "Domain/TableDescription.h"
#include "Sync/SyncValue.h"

#include <QLatin1StringView>
#include <QList>

#include <optional>

namespace quorin {

// A mirrored column: its name and how its value travels.
struct SyncColumn {
    QLatin1StringView name;
    SyncColumnKind kind;
};

// A mirrored history table. Its name is the type of its records; every
// column is mirrored, `id` included. A table with exactly one foreign key
// names its parent's record with it ("itemRepresentations" by `itemID`).
class SyncTable {
public:
    QLatin1StringView recordType() const { return m_table->name(); }
    const TableDescription &table() const { return *m_table; }
    // Every column, in the table's declared order.
    const QList<SyncColumn> &columns() const { return m_columns; }
    const SyncColumn *column(QStringView name) const;
    // The foreign key naming the parent record and the parent's record type.
    std::optional<QLatin1StringView> parentColumn() const { return m_parentColumn; }
    std::optional<QLatin1StringView> parentType() const { return m_parentType; }

    // "clipboardItems", "itemRepresentations", "pinboards", "pinboardEntries".
    static const QList<SyncTable> &all();
    static const SyncTable *forRecordType(QStringView type);

private:
    struct Parent {
        QLatin1StringView column;
        QLatin1StringView type;
    };
    // Columns not listed in `kinds` are text.
    SyncTable(const TableDescription &table, std::initializer_list<SyncColumn> kinds,
              std::optional<Parent> parent = std::nullopt);

    const TableDescription *m_table;
    QList<SyncColumn> m_columns;
    std::optional<QLatin1StringView> m_parentColumn;
    std::optional<QLatin1StringView> m_parentType;
};

} // namespace quorin
