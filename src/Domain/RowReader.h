#pragma once

#include <QByteArray>
#include <QString>

namespace quorin {

// One result row, read by column position. The SQLite layer adapts its
// statements to this; the record decoders read through it and know nothing
// about the database.
class RowReader {
public:
    virtual ~RowReader();
    virtual int columnCount() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual QByteArray bytes(int column) const = 0;
};

} // namespace quorin
