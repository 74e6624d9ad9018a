#pragma once

#include "Sync/RecordStore.h"
#include "Sync/SyncRows.h"

#include <QList>
#include <QSet>
#include <QString>

namespace quorin {

class Connection;
class ExchangeSession;

// Deletions made on other computers. An item here stays, with its
// representations, and goes to the server again whole when the computer
// that deleted it cannot have known why it stays: it is on a pinboard
// through an entry the server has not confirmed (or still has), or a copy
// took it back after a prune and the server has not confirmed that. The rest
// is deleted here, with the children a prune left only on the server.
class IncomingDeletions {
public:
    // The items here (by the row's stored id) that `deletions` leave, and
    // which of them the server no longer has.
    struct KeptItems {
        QSet<QString> items;
        QSet<QString> goneFromServer;
    };

    explicit IncomingDeletions(const ExchangeSession &session) : m_session(session) {}

    // Reads the history in a write of its own, and asks the server which of
    // the entries and items concerned it still has.
    KeptItems keptItems(const QList<RecordID> &deletions);

    // Applies `deletion` inside a write of the history, unless it reaches an
    // item among `kept`.
    static void apply(Connection &connection, const RecordID &deletion, const KeptItems &kept);

private:
    // An item among `kept`, or a representation of one of them that is gone
    // from the server with it: it stays, and is sent again whole. True when
    // it stays.
    static bool keepItem(Connection &connection, const SyncRows::RecordName &name, const KeptItems &kept);

    const ExchangeSession &m_session;
};

} // namespace quorin
