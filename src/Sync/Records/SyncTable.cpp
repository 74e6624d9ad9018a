/*
 * Defines the four mirrored history tables and looks them up. Each SyncTable takes its column
 * names, in order, from the domain TableDescription, and each column's kind from the `kinds` list,
 * falling back to text. A table given exactly one reference takes it as its parent column and
 * parent type. all() builds the list once, and forRecordType and column() search it linearly,
 * returning pointers into it.
 */
#include "Sync/Records/SyncTable.h"

#include "Domain/ClipboardItem.h"
#include "Domain/ItemRepresentation.h"
#include "Domain/Pinboard.h"
#include "Domain/PinboardEntry.h"

#include <algorithm>

namespace quorin {

namespace {

using Kind = SyncColumnKind;

SyncColumn kindOf(const char *name, Kind kind)
{
    return {QLatin1StringView(name), kind};
}

} // namespace

SyncTable::SyncTable(const TableDescription &table, std::initializer_list<SyncColumn> kinds,
                     std::initializer_list<SyncReference> references)
    : m_table(&table)
    , m_references(references)
{
    // PinboardEntry, with two references, gets no parent. ItemRepresentation's single reference
    // makes itemID its parent column, pointing to ClipboardItem's table.
    if (m_references.size() == 1) {
        m_parentColumn = m_references.front().column;
        m_parentType = m_references.front().type;
    }
    // Columns come only from the table description: a name in `kinds` that the table lacks is
    // ignored.
    for (const QLatin1StringView name : table.columns()) {
        const auto listed =
            std::find_if(kinds.begin(), kinds.end(), [&](const SyncColumn &c) { return c.name == name; });
        // A column of the table missing from `kinds`, such as any ClipboardItem column not listed,
        // travels as text.
        m_columns.append({name, listed == kinds.end() ? Kind::text : listed->kind});
    }
}

const SyncColumn *SyncTable::column(QStringView name) const
{
    const auto found =
        std::find_if(m_columns.cbegin(), m_columns.cend(), [&](const SyncColumn &c) { return c.name == name; });
    // The pointer points into m_columns, which is never changed after construction.
    return found == m_columns.cend() ? nullptr : &*found;
}

const QList<SyncTable> &SyncTable::all()
{
    // Built once and never modified, so the pointers that forRecordType and column() return stay
    // valid.
    static const QList<SyncTable> tables = {
        SyncTable(ClipboardItem::table(), {kindOf("id", Kind::uuid), kindOf("characterCount", Kind::integer),
                                           kindOf("byteSize", Kind::integer), kindOf("firstCopiedAt", Kind::date),
                                           kindOf("lastCopiedAt", Kind::date), kindOf("copyCount", Kind::integer)}),
        SyncTable(ItemRepresentation::table(),
                  {kindOf("id", Kind::uuid), kindOf("itemID", Kind::uuid), kindOf("data", Kind::blob)},
                  {{QLatin1StringView("itemID"), ClipboardItem::table().name()}}),
        SyncTable(Pinboard::table(), {kindOf("id", Kind::uuid), kindOf("position", Kind::integer)}),
        SyncTable(PinboardEntry::table(),
                  {kindOf("id", Kind::uuid), kindOf("pinboardID", Kind::uuid), kindOf("itemID", Kind::uuid),
                   kindOf("position", Kind::integer)},
                  {{QLatin1StringView("pinboardID"), Pinboard::table().name()},
                   {QLatin1StringView("itemID"), ClipboardItem::table().name()}}),
    };
    return tables;
}

const SyncTable *SyncTable::forRecordType(QStringView type)
{
    const QList<SyncTable> &tables = all();
    const auto found =
        std::find_if(tables.cbegin(), tables.cend(), [&](const SyncTable &t) { return t.recordType() == type; });
    // An unknown record type gives nullptr, which parseName treats as a name that is not a
    // mirrored table.
    return found == tables.cend() ? nullptr : &*found;
}

} // namespace quorin
