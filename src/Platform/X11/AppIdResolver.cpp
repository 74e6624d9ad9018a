#include "Platform/X11/AppIdResolver.h"

#include <QFile>
#include <QFileInfo>

namespace quorin {

AppIdResolver::AppIdResolver(std::shared_ptr<DesktopEntries> entries, QString procRoot)
    : m_entries(std::move(entries))
    , m_procRoot(std::move(procRoot))
{}

QStringList AppIdResolver::executableNames(qint64 pid) const
{
    const QString folder = m_procRoot + u'/' + QString::number(pid);
    QStringList names;
    const QString executable = QFileInfo(QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget()).fileName();
    if (!executable.isEmpty())
        names.append(executable);
    // Interpreted programs run as their interpreter: argv[0] names the script.
    QFile commandLine(folder + QStringLiteral("/cmdline"));
    if (commandLine.open(QIODevice::ReadOnly)) {
        const QByteArray first = commandLine.read(4096).split('\0').value(0);
        const QString name = QFileInfo(QString::fromLocal8Bit(first)).fileName();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

std::optional<QString> AppIdResolver::processName(qint64 pid) const
{
    QFile comm(m_procRoot + u'/' + QString::number(pid) + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> AppIdResolver::applicationId(const X11ClientInfo &client) const
{
    if (client.windowClass) {
        for (const QString &name : {client.windowClass->className, client.windowClass->instance}) {
            if (const auto entry = m_entries->findByWindowClass(name))
                return entry->id;
        }
    }
    if (client.processId) {
        for (const QString &name : executableNames(*client.processId)) {
            if (const auto entry = m_entries->findByExecutable(name))
                return entry->id;
        }
    }
    if (client.windowClass && !client.windowClass->className.isEmpty())
        return client.windowClass->className.toLower();
    if (client.processId)
        return processName(*client.processId);
    return std::nullopt;
}

} // namespace quorin
