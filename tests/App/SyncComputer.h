#pragma once

#include "QuorinProcess.h"
#include "Sync/Sealing/SyncKeyFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace quorin::testing {

// One computer: its home (with the password file), its folders and display,
// and Quorin on it while started.
class Computer {
public:
    // `passwords`: the text of its ~/.pgpass.
    Computer(QString display, const QByteArray &passwords) : m_display(std::move(display))
    {
        for (const char *name : {"data", "config/Quorin", "cache", "runtime"})
            QDir(m_home.path()).mkpath(QLatin1String(name));
        // One Quorin per session: each computer is a session of its own.
        QFile::setPermissions(m_home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile file(m_home.filePath(QStringLiteral(".pgpass")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(passwords);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    // `environment`: further variables (e.g. a clock set ahead).
    void start(const QList<std::pair<QString, QString>> &environment = {})
    {
        m_quorin = std::make_unique<Quorin>(
            QString(), QByteArray(), QStringList(),
            QList<std::pair<QString, QString>>{{QStringLiteral("HOME"), m_home.path()},
                                               {QStringLiteral("XDG_DATA_HOME"), m_home.filePath("data")},
                                               {QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config")},
                                               {QStringLiteral("XDG_CACHE_HOME"), m_home.filePath("cache")},
                                               {QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath("runtime")},
                                               {QStringLiteral("DISPLAY"), m_display}}
                + environment);
        ASSERT_TRUE(m_quorin->waitForLog(QStringLiteral("Capture started (paused=false)"))) << log();
    }
    // SIGTERM, as when the session ends.
    void stop()
    {
        m_quorin->terminate();
        ASSERT_TRUE(m_quorin->waitForExit());
        EXPECT_EQ(m_quorin->exitCode(), 0) << log();
        m_log += m_quorin->log();
        m_quorin.reset();
    }
    // SIGKILL, as when the computer loses power: Quorin gets no chance to
    // finish what it was doing.
    void kill()
    {
        m_quorin->kill();
        m_log += m_quorin->log();
        m_quorin.reset();
    }
    // Everything logged by every run so far.
    std::string log() const { return (m_log + (m_quorin ? m_quorin->log() : QString())).toStdString(); }
    bool waitForLog(const QString &text) { return m_quorin->waitForLog(text); }

    void setPreference(const QString &key, const QVariant &value)
    {
        QSettings file(preferencesFile(), QSettings::IniFormat);
        file.setValue(key, value);
    }
    QVariant preference(const QString &key) const
    {
        return QSettings(preferencesFile(), QSettings::IniFormat).value(key);
    }

    // The query's output (rows on lines, columns split by "|").
    QString query(const QString &sql) const { return queryFile(history(), sql); }
    // The same, on the sync metadata beside the history.
    QString syncQuery(const QString &sql) const
    {
        return queryFile(m_home.filePath(QStringLiteral("data/Quorin/.Quorin.metadata-sync.org.quorin.Quorin.sqlite")),
                         sql);
    }
    bool waitForQuery(const QString &sql, const QString &expected) const
    {
        return waitUntil([&] { return query(sql) == expected; }, enrichmentDeadline);
    }
    QString itemNamed(const QString &text) const
    {
        return query(QStringLiteral("SELECT id FROM clipboardItems WHERE textContent = '%1'").arg(text));
    }

    // Copies on this computer's display until its history holds a row for
    // `text` (the monitor may miss a copy that comes too soon).
    std::unique_ptr<HelperProcess> copyUntilStored(const QStringList &arguments, const QString &rowCondition)
    {
        const QByteArray saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display.toLatin1());
        std::unique_ptr<HelperProcess> owner;
        const QString sql = QStringLiteral("SELECT count(*) > 0 FROM clipboardItems WHERE %1").arg(rowCondition);
        const bool stored = waitUntil(
            [&] {
                owner = copy(arguments);
                return waitUntil([&] { return query(sql) == QLatin1StringView("1"); }, 5s);
            },
            enrichmentDeadline);
        qputenv("DISPLAY", saved);
        EXPECT_TRUE(stored) << log();
        return owner;
    }

    QString history() const { return m_home.filePath(QStringLiteral("data/Quorin/Quorin.sqlite")); }
    // Quorin's process while started; 0 otherwise.
    qint64 processId() const { return m_quorin ? m_quorin->processId() : 0; }
    // The sync key as the Sync pane leaves it once the passphrase is typed.
    void setSyncKey(const RecordKey &key) const
    {
        SyncKeyFile(m_home.filePath(QStringLiteral("data/Quorin/sync-key"))).write(key);
    }

private:
    static QString queryFile(const QString &file, const QString &sql)
    {
        const std::optional<QByteArray> output =
            runTool(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), file, sql});
        return output ? QString::fromUtf8(*output).trimmed() : QString();
    }
    QString preferencesFile() const { return m_home.filePath(QStringLiteral("config/Quorin/Quorin.conf")); }

    QTemporaryDir m_home;
    const QString m_display;
    std::unique_ptr<Quorin> m_quorin;
    QString m_log;
};

} // namespace quorin::testing
