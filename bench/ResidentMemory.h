#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QtGlobal>

// This process's resident memory, for the benchmarks that report it.
namespace quorin::bench {

// In bytes: "VmRSS:" now, "VmHWM:" at its peak, or another field of
// /proc/self/status counted in kB ("RssAnon:").
inline qint64 residentBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Starts the peak ("VmHWM:") afresh from what is resident now.
inline void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

} // namespace quorin::bench
