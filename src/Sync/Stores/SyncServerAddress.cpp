#include "Sync/Stores/SyncServerAddress.h"

#include "Core/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>

namespace quorin {

namespace {

constexpr char systemCABundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct OptionsDeleter {
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

std::optional<QByteArray> option(const PQconninfoOption *options, const char *keyword)
{
    for (const PQconninfoOption *entry = options; entry && entry->keyword; ++entry) {
        if (qstrcmp(entry->keyword, keyword) == 0)
            return entry->val ? std::optional(QByteArray(entry->val)) : std::nullopt;
    }
    return std::nullopt;
}

bool isLoopbackLiteral(const QByteArray &host)
{
    in_addr v4{};
    if (inet_pton(AF_INET, host.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// A socket folder (or an abstract socket), "localhost", a loopback literal, or
// an empty entry, which libpq reads as its default socket folder.
bool isLocalHost(const QByteArray &host)
{
    return host.isEmpty() || host.startsWith('/') || host.startsWith('@')
           || host.compare("localhost", Qt::CaseInsensitive) == 0 || isLoopbackLiteral(host);
}

using ServiceEntries = QHash<QByteArray, QByteArray>;

enum class ServiceGroup { found, missing, unreadable };

// Reads the group `service` of a service file the way libpq does: lines
// trimmed, "#" comments, "[name]" headers, "keyword=value" entries of which
// the first of each keyword counts. What libpq refuses, or resolves
// elsewhere (an LDAP line), is unreadable here.
ServiceGroup readServiceGroup(const QString &path, const QByteArray &service, ServiceEntries &entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ServiceGroup::unreadable;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine(8192);
        if (raw.size() >= 1023)
            return ServiceGroup::unreadable; // libpq's line limit
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (inGroup)
                break;
            inGroup = line.startsWith('[' + service + ']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.startsWith("ldap"))
            return ServiceGroup::unreadable;
        const QByteArray keyword = line.left(equals);
        if (!entries.contains(keyword))
            entries.insert(keyword, line.mid(equals + 1));
    }
    if (!inGroup)
        return ServiceGroup::missing;
    return ServiceGroup::found;
}

// The user's service file as libpq finds it. libpq 15 takes the home folder
// from the password database, later releases from $HOME: both are read.
QStringList userServiceFiles()
{
    if (qEnvironmentVariableIsSet("PGSERVICEFILE"))
        return {qEnvironmentVariable("PGSERVICEFILE")};
    QStringList homes{QDir::homePath()};
    if (const passwd *account = getpwuid(geteuid()); account && account->pw_dir)
        homes << QFile::decodeName(account->pw_dir);
    homes.removeDuplicates();
    QStringList files;
    for (const QString &home : std::as_const(homes))
        files << home + QStringLiteral("/.pg_service.conf");
    return files;
}

} // namespace

QStringList pgServiceSystemFolders()
{
    if (qEnvironmentVariableIsSet("PGSYSCONFDIR"))
        return {qEnvironmentVariable("PGSYSCONFDIR")};
    QStringList folders{QStringLiteral(QUORIN_LIBPQ_SYSCONFDIR), QStringLiteral("/etc/postgresql-common"),
                        QStringLiteral("/etc"), QStringLiteral("/usr/local/pgsql/etc")};
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

namespace {

// Every set of entries `service` may stand for: from the first user service
// file that has its group, else from a system pg_service.conf (each folder
// libpq may read is a possibility; one without the group makes libpq fail,
// not connect elsewhere). Nothing in the list when libpq would not find it
// or this check cannot read it.
QList<std::optional<ServiceEntries>> serviceEntries(const QByteArray &service)
{
    const QStringList systemFolders = pgServiceSystemFolders();
    QList<std::optional<ServiceEntries>> candidates;
    for (const QString &userFile : userServiceFiles()) {
        ServiceEntries entries;
        ServiceGroup group = ServiceGroup::missing;
        if (QFileInfo::exists(userFile))
            group = readServiceGroup(userFile, service, entries);
        if (group != ServiceGroup::missing) {
            candidates << (group == ServiceGroup::found ? std::optional(entries) : std::nullopt);
            continue;
        }
        bool found = false;
        bool unreadable = false;
        for (const QString &folder : systemFolders) {
            const QString systemFile = folder + QStringLiteral("/pg_service.conf");
            if (!QFileInfo::exists(systemFile))
                continue;
            ServiceEntries systemEntries;
            const ServiceGroup systemGroup = readServiceGroup(systemFile, service, systemEntries);
            if (systemGroup == ServiceGroup::found)
                candidates << systemEntries;
            found = found || systemGroup == ServiceGroup::found;
            unreadable = unreadable || systemGroup == ServiceGroup::unreadable;
        }
        if (!found || unreadable)
            candidates << std::nullopt;
    }
    return candidates;
}

// The value libpq settles on for `keyword`: the address's own (even when
// empty), else the service's, else its environment variable's, else its
// built-in default.
std::optional<QByteArray> settledValue(const PQconninfoOption *address, const char *keyword,
                                       const ServiceEntries &service)
{
    for (const PQconninfoOption *entry = address; entry && entry->keyword; ++entry) {
        if (qstrcmp(entry->keyword, keyword) != 0)
            continue;
        if (entry->val)
            return QByteArray(entry->val);
        if (const auto found = service.constFind(keyword); found != service.cend())
            return *found;
        if (entry->envvar && qEnvironmentVariableIsSet(entry->envvar))
            return qgetenv(entry->envvar);
        if (entry->compiled)
            return QByteArray(entry->compiled);
        return std::nullopt;
    }
    return std::nullopt;
}

enum class Reach { thisComputer, anotherComputer, unknownService };

// Where libpq connects: to each entry of `hostaddr` where one is given, else
// to the entry of `host` beside it. Both lists are judged whole, so a local
// host name never vouches for an address on another computer, nor a loopback
// address for a remote host name (which the password file is keyed by).
Reach reach(const PQconninfoOption *address, const ServiceEntries &service)
{
    const std::optional<QByteArray> hosts = settledValue(address, "host", service);
    const std::optional<QByteArray> addresses = settledValue(address, "hostaddr", service);
    for (const QByteArray &host : hosts.value_or(QByteArray()).split(',')) {
        if (!isLocalHost(host))
            return Reach::anotherComputer;
    }
    for (const QByteArray &hostAddress : addresses.value_or(QByteArray()).split(',')) {
        if (!hostAddress.isEmpty() && !isLoopbackLiteral(hostAddress))
            return Reach::anotherComputer;
    }
    return Reach::thisComputer;
}

// The farthest place the address may lead, with the service file that
// libpq reads for it (named in the address or by $PGSERVICE).
Reach farthestReach(const PQconninfoOption *address, std::optional<QByteArray> &service)
{
    service = option(address, "service");
    if (!service && qEnvironmentVariableIsSet("PGSERVICE"))
        service = qgetenv("PGSERVICE");
    if (!service)
        return reach(address, {});
    Reach farthest = Reach::thisComputer;
    for (const std::optional<ServiceEntries> &entries : serviceEntries(*service)) {
        const Reach here = entries ? reach(address, *entries) : Reach::unknownService;
        if (here == Reach::anotherComputer)
            return here;
        if (here == Reach::unknownService)
            farthest = here;
    }
    // An address that names its hosts itself leaves the service nothing to say.
    if (farthest == Reach::unknownService && option(address, "host") && option(address, "hostaddr"))
        return reach(address, {});
    return farthest;
}

// The password of a URI's user information ("postgresql://me:secret@host"),
// found as libpq finds it: before the first "@" that comes before any "/".
std::optional<QString> userInfoPassword(const QString &address)
{
    const qsizetype scheme = address.indexOf(QLatin1StringView("://"));
    if (scheme < 0
        || !(address.startsWith(QLatin1StringView("postgresql:"))
             || address.startsWith(QLatin1StringView("postgres:"))))
        return std::nullopt;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < address.size() && address[end] != u'@' && address[end] != u'/')
        ++end;
    if (end == address.size() || address[end] != u'@')
        return std::nullopt;
    const qsizetype colon = address.indexOf(u':', start);
    if (colon < 0 || colon > end)
        return std::nullopt;
    return address.mid(colon + 1, end - colon - 1);
}

// libpq quotes parts of an address it cannot parse. Anything that may be a
// password ("password=..." in either form) is blanked out of its message.
QString withoutPasswords(QString message, const QString &address)
{
    qsizetype at = 0;
    const QLatin1StringView keyword("password=");
    while ((at = address.indexOf(keyword, at, Qt::CaseInsensitive)) >= 0) {
        at += keyword.size();
        qsizetype end = at;
        while (end < address.size() && address[end] != u'&' && !address[end].isSpace())
            ++end;
        QString value = address.mid(at, end - at);
        if (value.startsWith(u'\''))
            value.remove(0, 1);
        for (const QString &secret : {value, QUrl::fromPercentEncoding(value.toUtf8())}) {
            if (!secret.isEmpty())
                message.replace(secret, QStringLiteral("…"));
        }
    }
    return message;
}

} // namespace

SyncServerCheck checkSyncServerAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, QStringLiteral("Sync is not set up. Enter the address of your PostgreSQL server above.")};

    const QString passwordRefusal =
        QStringLiteral("The sync server address must not contain the password; Quorin reads it from ~/.pgpass.");
    if (userInfoPassword(trimmed))
        return {std::nullopt, passwordRefusal};

    const QByteArray conninfo = trimmed.toUtf8();
    char *error = nullptr;
    const Options parsed(PQconninfoParse(conninfo.constData(), &error));
    if (!parsed) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        PQfreemem(error);
        return {std::nullopt,
                QStringLiteral("The sync server address is not valid: ") + withoutPasswords(reason, trimmed)};
    }
    if (option(parsed.get(), "password"))
        return {std::nullopt, passwordRefusal};

    std::optional<QByteArray> service;
    const Reach reaches = farthestReach(parsed.get(), service);
    const bool remote = reaches != Reach::thisComputer;
    const std::optional<QByteArray> requestedMode = option(parsed.get(), "sslmode");
    if (remote && requestedMode && *requestedMode != "verify-full") {
        if (reaches == Reach::unknownService)
            return {std::nullopt, QStringLiteral("Quorin cannot tell where the service \"%1\" connects to: name the "
                                                 "host in the address, or use sslmode=verify-full.")
                                      .arg(QString::fromUtf8(*service))};
        return {std::nullopt, QStringLiteral("A sync server on another computer needs sslmode=verify-full.")};
    }
    const QByteArray mode = requestedMode.value_or(remote ? "verify-full" : "prefer");

    SyncConnectionParameters parameters = {
        {"application_name", AppIdentity::applicationName},
        {"connect_timeout", "10"},
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
        {"ssl_min_protocol_version", "TLSv1.2"},
        {"dbname", conninfo},
        {"sslmode", mode},
        // GSS encryption would replace TLS and its certificate check.
        {"gssencmode", "disable"},
    };
    if (mode.startsWith("verify-")) {
        QByteArray rootCertificate = option(parsed.get(), "sslrootcert").value_or(QByteArray());
        if (rootCertificate.isEmpty()) {
            const QString userRoot = QDir::home().filePath(QStringLiteral(".postgresql/root.crt"));
            rootCertificate = QFileInfo::exists(userRoot) ? QFile::encodeName(userRoot) : QByteArray(systemCABundle);
        }
        parameters.append({"sslrootcert", rootCertificate});
    }
    return {std::move(parameters), {}};
}

} // namespace quorin
