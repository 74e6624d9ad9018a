#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quorin {

// libpq keywords and values, in the order they are passed to
// PQconnectStartParams with expand_dbname: the first "dbname" is the
// address itself, entries before it give way to the address, entries after
// it override it.
using SyncConnectionParameters = QList<std::pair<QByteArray, QByteArray>>;

// The outcome of checking a sync server address.
struct SyncServerCheck {
    // The parameters the store connects with, when the address is accepted.
    std::optional<SyncConnectionParameters> parameters;
    // Otherwise the text that says why not, fit to show the user.
    QString refusal;

    bool accepted() const { return parameters.has_value(); }
};

// Checks a sync server address: a libpq connection URI without a password,
// for example "postgresql://me@sync.example.net/quorin".
//
// The address is judged by where libpq will connect: every entry of `host`
// and of `hostaddr`, each taken from the address, else from the service file
// entries of its `service` (or $PGSERVICE), else from PGHOST/PGHOSTADDR. It
// stays on this computer only when every host is a socket folder,
// "localhost" or a loopback address and every hostaddr a loopback address.
// Anything else, and a service whose entries cannot be read, needs
// sslmode=verify-full, which an address without a mode gets. Every
// parameter that decides TLS is set explicitly, so that no PG* environment
// variable or service entry can weaken it; without `sslrootcert` and
// ~/.postgresql/root.crt, verification uses the system's CA bundle.
//
// Refusals: no address; an address libpq cannot parse; a password in the
// address (it belongs in ~/.pgpass); an address that may leave this
// computer with a weaker sslmode.
SyncServerCheck checkSyncServerAddress(const QString &address);

// The folders whose pg_service.conf libpq may read, as the check takes them:
// $PGSYSCONFDIR when it is set, as libpq does. Otherwise libpq reads the
// folder it was built with, which it does not tell at run time: the check
// takes every likely one (that of the libpq Quorin was built against, and
// /etc/postgresql-common, /etc and /usr/local/pgsql/etc, those of Debian's,
// other distributions' and a source build's libpq).
QStringList pgServiceSystemFolders();

} // namespace quorin
