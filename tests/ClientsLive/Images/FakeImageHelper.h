#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace quorin::testing {

// What the image helper clients' tests share.

// A stand-in for the helper: a shell script in a folder of its own.
class FakeHelper {
public:
    explicit FakeHelper(const QByteArray &script)
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path() const { return m_folder.filePath(QStringLiteral("quorin-ocr")); }
    QString file(const char *name) const { return m_folder.filePath(QLatin1String(name)); }

private:
    QTemporaryDir m_folder;
};

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes started, one line each, by scripts that begin with
// `recordStart`.
inline const QByteArray recordStart = R"(dir=$(dirname "$0"); echo $$ >> "$dir/pids")";
inline const QByteArray realHelper = "exec '" QUORIN_OCR_HELPER "' \"$@\"";

inline QList<pid_t> starts(const FakeHelper &helper)
{
    QList<pid_t> pids;
    for (const QByteArray &line : contents(helper.file("pids")).split('\n'))
        if (!line.isEmpty())
            pids.append(line.toInt());
    return pids;
}

// Gone, and not left as a zombie.
inline bool gone(pid_t pid)
{
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace quorin::testing
