/*
 * Writes and reads the text form of a row's own column times, as kept in the metadata.
 */
#include "Sync/Records/ColumnTimes.h"

#include <QStringList>

namespace quorin {

QString ColumnTimes::ownText() const
{
    QStringList pairs;
    for (auto time = own.cbegin(); time != own.cend(); ++time)
        pairs << time.key() + u'=' + QString::number(time.value());
    return pairs.join(u',');
}

QMap<QString, qint64> ColumnTimes::parseOwn(const QString &text)
{
    QMap<QString, qint64> times;
    for (const QString &pair : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        bool ok = false;
        const qint64 time = pair.mid(equals + 1).toLongLong(&ok);
        // A pair with no name before "=", or whose time is not an integer, is dropped without
        // failing the rest: "a=5,=3,b=x" gives only a at 5.
        if (equals > 0 && ok)
            times.insert(pair.left(equals), time);
    }
    return times;
}

} // namespace quorin
