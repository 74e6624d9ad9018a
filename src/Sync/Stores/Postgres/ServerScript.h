#pragma once

#include <QByteArray>

namespace quorin::ServerScript {

// quorin-sync-server.sql, the administrator's set-up script, as shipped.
QByteArray text();
// Its part that creates Quorin's schema, tables and policies (without the
// group role and its grants): what a client whose role has the rights runs
// when it finds no tables.
QByteArray schemaPart();

} // namespace quorin::ServerScript
