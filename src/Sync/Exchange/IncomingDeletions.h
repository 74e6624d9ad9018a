#pragma once

#include "Sync/Records/SyncRows.h"
#include "Sync/Stores/RecordStore.h"

#include <QList>
#include <QMap>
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
//
// A card keeps its content: the deletion of a
// representation of an item that stays here applies with the item's own
// deletion, or, when the server holds another representation of the item
// (one call replaced it there), once the item's new content has all come
// here. Until then its deletion is deferred here; when nothing replaces it,
// it stays and goes to the server again. An item kept whole goes again
// with one version of its content (see keepItem); kept with the version
// before a replacement, it takes the replacement when another computer that
// kept it sends that again whole.
class IncomingDeletions {
public:
    // What becomes of the items here (by the row's stored id) that the
    // deletions reach.
    struct ItemFates {
        // The items that stay.
        QSet<QString> kept;
        // Those the server no longer has: their own deletion is among the
        // deletions, or, reached through a representation only, the server
        // answered that it has not the item.
        QSet<QString> notOnServer;
        // Those reached through a representation only that the server holds
        // with another representation (one call replaced it there).
        QSet<QString> replaced;
        // Those whose own deletion is among the deletions.
        QSet<QString> deleted;
        // Representations of deleted items whose own deletions came in an
        // earlier page: the server holds them no more, and they go with
        // their item here without a deletion sent back.
        QSet<QString> deletedInEarlierPages;
        // The kept items queued to go again while the deletions apply.
        QSet<QString> sentAgain;
        // The items some representations of which stay here with their
        // fetched deletions deferred (see keepRepresentation).
        QSet<QString> deferred;
        // The deletions came in the zone's changes, not in the answer to a
        // send (whose deletions come in the changes later).
        bool fromChanges = true;
    };

    // A pin of an item: its entry and the entry's pinboard (record names),
    // and whether the server has confirmed each (one that has not is this
    // computer's own, still to go).
    struct Pin {
        QString entry;
        QString pinboard;
        bool confirmed = true;
        bool pinboardConfirmed = true;
    };

    explicit IncomingDeletions(const ExchangeSession &session) : m_session(session) {}

    // Reads the history in a write of its own, and asks the server which of
    // the entries, pinboards and items concerned it still has, and what
    // representations of those items. `fetchedPins`: the pinboard entries
    // fetched with the deletions (by their items' record names), not yet
    // applied here; each pins its item as one applied here before would. A
    // pin keeps its item only while its pinboard is live, after these
    // deletions and on the server. `fromChanges`: see ItemFates.
    ItemFates itemFates(const QList<RecordID> &deletions, bool fromChanges,
                        const QMap<QString, QList<Pin>> &fetchedPins = {});

    // Applies `deletion` inside a write of the history, unless it reaches an
    // item that stays or a representation it keeps.
    static void apply(Connection &connection, const RecordID &deletion, ItemFates &fates);

    // The representations of the item whose stored id is `item` whose
    // fetched deletions are deferred go once the rest makes up its byte size
    // (its new content has all come), or once a fetch reached the end of
    // the zone's changes (`fetchEnded`: all that will come has come), unless
    // they may belong to a change of the item still going across calls (its
    // deletion, or an edit, of an item of more records than a call, its
    // content as the server last confirmed it): they stay until it has all
    // come. Its superseded ones (see RecordMetadata) go, with their
    // deletions, only once the rest makes up its byte size. Reads the item's
    // representations only when it is noted as holding such content
    // (sync_replaced_content): a page or fetch costs what it brings, not what
    // is held.
    static void dropReplacedContent(Connection &connection, const QString &item, bool fetchEnded = false);
    // dropReplacedContent for every item with a deferred deletion, at a
    // fetch's end: those noted, not a scan of the history.
    static void dropReplacedContentAtFetchEnd(Connection &connection);

private:
    // An item that stays, or a representation of one of them that is gone
    // from the server with it: it stays, and is sent again whole. True when
    // it stays.
    static bool keepItem(Connection &connection, const SyncRows::RecordName &name, ItemFates &fates);
    // A representation of an item that stays here: true when its deletion
    // is deferred, or when it stays and is sent again.
    static bool keepRepresentation(Connection &connection, const SyncRows::RecordName &name, ItemFates &fates);

    const ExchangeSession &m_session;
};

} // namespace quorin
