#pragma once

#include <QFile>
#include <QList>
#include <QString>

namespace quorin::testing {

// How much of the file at `path` this process's memory maps hold resident.
inline qint64 residentMappedBytes(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QFile::encodeName(path);
    qint64 kib = 0;
    bool ofFile = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        // A mapping's line (its addresses, ..., its file), then its figures ("Rss: 12 kB").
        if (!fields[0].endsWith(':'))
            ofFile = line.endsWith(name);
        else if (ofFile && fields[0] == "Rss:")
            kib += fields[1].toLongLong();
    }
    return kib * 1024;
}

} // namespace quorin::testing
