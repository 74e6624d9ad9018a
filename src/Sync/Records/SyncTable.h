#pragma once

#include "Domain/TableDescription.h"
#include "Sync/Records/SyncValue.h"

#include <QLatin1StringView>
#include <QList>

#include <optional>

namespace quorin {

// A mirrored column: its name and how its value travels.
struct SyncColumn {
    QLatin1StringView name;
    SyncColumnKind kind;
};

// A foreign key of a mirrored table: its column and the record type it names.
struct SyncReference {
    QLatin1StringView column;
    QLatin1StringView type;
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
    // Every foreign key; the parent is the only one of a table with one.
    const QList<SyncReference> &references() const { return m_references; }

    // "clipboardItems", "itemRepresentations", "pinboards", "pinboardEntries".
    static const QList<SyncTable> &all();
    static const SyncTable *forRecordType(QStringView type);

private:
    // Columns not listed in `kinds` are text.
    SyncTable(const TableDescription &table, std::initializer_list<SyncColumn> kinds,
              std::initializer_list<SyncReference> references = {});

    const TableDescription *m_table;
    QList<SyncColumn> m_columns;
    QList<SyncReference> m_references;
    std::optional<QLatin1StringView> m_parentColumn;
    std::optional<QLatin1StringView> m_parentType;
};

} // namespace quorin
