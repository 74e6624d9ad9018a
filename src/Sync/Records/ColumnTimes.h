#pragma once

#include <QMap>
#include <QString>

namespace quorin {

// The times of a row's columns here, in nanoseconds since 1970: the time of
// the last change of each column, local or received. A column changed since
// the row came has a time of its own; the others share `base`, the time the
// row came (was inserted here, or received).
struct ColumnTimes {
    qint64 base = 0;
    QMap<QString, qint64> own;

    qint64 of(const QString &column) const { return own.value(column, base); }
    // Times only grow.
    void raise(const QString &column, qint64 time)
    {
        if (time > of(column))
            own.insert(column, time);
    }

    // The form kept in the metadata: "column=time" pairs joined by ",";
    // empty without times of their own.
    QString ownText() const;
    static QMap<QString, qint64> parseOwn(const QString &text);

    friend bool operator==(const ColumnTimes &, const ColumnTimes &) = default;
};

} // namespace quorin
