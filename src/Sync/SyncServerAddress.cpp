#include "Sync/SyncServerAddress.h"

#include "Core/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <libpq-fe.h>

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

// Whether any host the address reaches lies on another computer.
bool reachesAnotherComputer(const PQconninfoOption *address, const PQconninfoOption *defaults)
{
    std::optional<QByteArray> hosts = option(address, "host");
    if (!hosts && option(address, "service"))
        return true; // the hosts come from a service file this check cannot see
    if (!hosts)
        hosts = option(address, "hostaddr");
    if (!hosts)
        hosts = option(defaults, "host");
    if (!hosts)
        hosts = option(defaults, "hostaddr");
    if (!hosts)
        return false; // libpq's default socket folder
    for (const QByteArray &host : hosts->split(',')) {
        if (!isLocalHost(host.trimmed()))
            return true;
    }
    return false;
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

    const Options defaults(PQconndefaults());
    const bool remote = reachesAnotherComputer(parsed.get(), defaults.get());
    const std::optional<QByteArray> requestedMode = option(parsed.get(), "sslmode");
    if (remote && requestedMode && *requestedMode != "verify-full")
        return {std::nullopt, QStringLiteral("A sync server on another computer needs sslmode=verify-full.")};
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
