#pragma once

#include "Core/ID.h"
#include "Domain/ContentKind.h"
#include "Domain/RowDecodingError.h"
#include "Domain/RowReader.h"
#include "Domain/TableDescription.h"

#include <QDateTime>

#include <optional>

namespace quorin {

// Reads one row of a record's table by position, strictly: each read gives
// the optional form of its type (NULL is absent) and throws RowDecodingError
// at once for a value that does not convert. A read marked required that
// meets NULL is remembered; `checkRequired()` then fails for the first such
// column, so that conversion failures anywhere in the row come first.
class RowDecoder {
public:
    enum class Need { required, optional };

    // Throws when the row has another number of columns than the table.
    RowDecoder(const RowReader &row, const TableDescription &table);

    std::optional<QString> text(int column, Need need);
    std::optional<qint64> integer(int column, Need need);
    std::optional<QByteArray> bytes(int column, Need need);
    std::optional<QDateTime> date(int column, Need need);
    std::optional<ContentKind> kind(int column, Need need);

    template<typename Record>
    std::optional<ID<Record>> id(int column, Need need)
    {
        const std::optional<QString> raw = text(column, need);
        if (!raw)
            return std::nullopt;
        if (auto id = ID<Record>::fromRawIdentifier(*raw))
            return id;
        failInvalidUuid(column, *raw);
    }

    void checkRequired() const;

private:
    bool present(int column, Need need);
    [[noreturn]] void failInvalidUuid(int column, const QString &raw) const;
    [[noreturn]] void fail(RowDecodingError::Kind kind, int column, const QString &detail) const;

    const RowReader &m_row;
    const TableDescription &m_table;
    int m_firstMissing = -1;
};

} // namespace quorin
