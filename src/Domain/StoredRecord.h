#pragma once

#include "Core/ID.h"
#include "Database/DatabaseValue.h"
#include "Domain/RowDecoder.h"
#include "Domain/SqlEncoding.h"
#include "Domain/ValueHash.h"

#include <QList>

#include <concepts>
#include <optional>
#include <utility>

namespace quorin {

class RowReader;

template<typename Record, typename Fields>
class RecordDraft;

namespace StoredRecordDetail {

template<typename Fields>
QList<DatabaseValue> columnValues(DatabaseValue id, const Fields &fields)
{
    QList<DatabaseValue> values{std::move(id)};
    fields.appendColumnValues(values);
    return values;
}

template<typename Record, typename Fields>
std::pair<std::optional<ID<Record>>, Fields> readRow(const RowReader &row, RowDecoder::Need idNeed)
{
    RowDecoder decoder(row, Fields::table());
    std::optional<ID<Record>> id = decoder.id<Record>(0, idNeed);
    return {std::move(id), Fields::read(decoder)};
}

} // namespace StoredRecordDetail

// The common shape of the stored records. `Fields` holds every field but the
// identifier, in declared column order, and provides the table:
//   static const TableDescription &table();          // `id` first
//   void appendColumnValues(QList<DatabaseValue> &) const; // columns 1...n
//   static Fields read(RowDecoder &);                  // columns 1...n, then checkRequired()
// The record adds the identifier, which never changes once the record exists.
template<typename Record, typename Fields>
class StoredRecord : public Fields {
public:
    using Draft = RecordDraft<Record, Fields>;

    // From the identifier and every field, in declared order.
    template<typename... Args>
    requires std::constructible_from<Fields, Args...> StoredRecord(ID<Record> id, Args &&...fields)
        : Fields(std::forward<Args>(fields)...)
        , m_id(std::move(id))
    {}

    const ID<Record> &id() const noexcept { return m_id; }

    // One SQL value per column, in declared order. Throws DateEncodingError
    // for a date that cannot be stored.
    QList<DatabaseValue> columnValues() const
    {
        return StoredRecordDetail::columnValues(SqlEncoding::value(m_id), static_cast<const Fields &>(*this));
    }

    // Reads a row selected with `table().columnListSql()`. Throws
    // RowDecodingError; nothing is defaulted.
    static Record decode(const RowReader &row)
    {
        auto [id, fields] = StoredRecordDetail::readRow<Record, Fields>(row, RowDecoder::Need::required);
        return Record(std::move(*id), std::move(fields));
    }

    friend bool operator==(const StoredRecord &, const StoredRecord &) = default;

    friend size_t qHash(const StoredRecord &record, size_t seed = 0)
    {
        return hashFields(seed, record.m_id, static_cast<const Fields &>(record));
    }

private:
    ID<Record> m_id;
};

// A record to insert: the same fields with an optional identifier. Without
// one, the database assigns a fresh identifier. Drafts have no equality.
template<typename Record, typename Fields>
class RecordDraft : public Fields {
public:
    // From every field but the identifier, in declared order; `id` is absent.
    template<typename... Args>
    requires(sizeof...(Args) > 1 && std::constructible_from<Fields, Args...>) RecordDraft(Args &&...fields)
        : Fields(std::forward<Args>(fields)...)
    {}

    // A copy of a complete record, its identifier included.
    explicit RecordDraft(const Record &record) : Fields(record), id(record.id()) {}

    std::optional<ID<Record>> id;

    // As the record's; an absent identifier is NULL.
    QList<DatabaseValue> columnValues() const
    {
        return StoredRecordDetail::columnValues(SqlEncoding::value(id), static_cast<const Fields &>(*this));
    }

    // As the record's, except that a NULL `id` reads as absent.
    static RecordDraft decode(const RowReader &row)
    {
        auto [id, fields] = StoredRecordDetail::readRow<Record, Fields>(row, RowDecoder::Need::optional);
        RecordDraft draft(std::move(fields));
        draft.id = std::move(id);
        return draft;
    }

    friend bool operator==(const RecordDraft &, const RecordDraft &) = delete;

private:
    explicit RecordDraft(Fields &&fields) : Fields(std::move(fields)) {}
};

} // namespace quorin
