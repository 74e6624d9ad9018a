#pragma once

#include "Database/Row.h"
#include "Domain/RowReader.h"

namespace quorin {

// A result row of the SQLite access layer as the record decoders read it:
//
//     for (const Row &row : db.query(sql, id))
//         items.push_back(ClipboardItem::decode(DatabaseRowReader(row)));
class DatabaseRowReader final : public RowReader {
public:
    explicit DatabaseRowReader(const Row &row) noexcept : m_row(row) {}

    int columnCount() const override { return m_row.columnCount(); }
    bool isNull(int column) const override { return m_row.isNull(column); }
    QString text(int column) const override { return m_row.text(column); }
    qint64 integer(int column) const override { return m_row.integer(column); }
    double real(int column) const override { return m_row.real(column); }
    QByteArray bytes(int column) const override { return m_row.bytes(column); }

private:
    Row m_row;
};

} // namespace quorin
