#pragma once

#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Records/SyncRows.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>

namespace quorin {

class Connection;

// What the parts of an exchange share of records and rows: the order in
// which they go out, are applied and retried, the row a prune keeps for a
// change not sent yet, the ids as the history stores them, and the times a
// row takes from a record. Every function that takes a Connection runs
// inside a write of the history.
namespace ExchangeRows {

inline const QString itemsType = QStringLiteral("clipboardItems");
inline const QString representationsType = QStringLiteral("itemRepresentations");
inline const QString pinboardsType = QStringLiteral("pinboards");
inline const QString pinboardEntriesType = QStringLiteral("pinboardEntries");

// Parents before children: the order in which records go out and are applied.
int sendRank(QStringView type);
// The order in which parked records are retried.
int parkedRank(QStringView type);
// Children before parents: the order in which deletions are applied, so that
// a child deleted in the same page is not queued as a cascade.
int deletionRank(QStringView type);

template<typename T, typename Rank>
void sortByRank(QList<T> &list, Rank rank)
{
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return rank(a) < rank(b); });
}

// A table or column name in double quotes.
std::string quoted(QLatin1StringView name);

// The value of the foreign key `column` of `record`, if it has one.
std::optional<QString> keyValue(const SyncRecord &record, QLatin1StringView column);

// The digest of the record's asset, if it has one.
std::optional<QByteArray> dataDigestOf(const SyncRecord &record);

// The row a prune kept for a change not sent yet (a JSON object of its
// columns).
std::optional<LocalRow> prunedRowOf(const SyncTable &table, const QString &json);
// The JSON object a prune keeps of a row (rows without BLOBs).
QString prunedRowJson(const SyncTable &table, const LocalRow &row);

// What the row holds of `record` after a merge or a superseded save: the
// row's time rises to the record's, so that the next change here is later
// than everything this computer has seen of the row, and each column taken
// from it gets the record's time of that column.
void takeTimes(RecordMetadata &metadata, const SyncRecord &record, const QStringList &columns);

// The id, as the history stores it, of the row of the table `type` whose
// record carries the id `pk` (lower case, as records and their foreign keys
// have it): a row made elsewhere may have it in upper case here (the
// metadata keeps it as stored).
QString storedKey(Connection &connection, const QString &pk, QLatin1StringView type);
// The stored id of the row named `name`.
QString storedPK(Connection &connection, const SyncRows::RecordName &name);
// The item of the representation whose stored id is `pk`, if it has one.
std::optional<QString> itemOfRepresentation(Connection &connection, const QString &pk);

// The queued changes of the item whose stored id is `item` and of its
// representations, in the queue's order.
QList<PendingChange> pendingOfItem(Connection &connection, const QString &item);

// Whether the item column `column` is set on the item (by the user, or by
// a copy of its content) rather than describing its content: its name, its
// summary and the times of its copies.
bool isSetOnTheItem(QStringView column);

// The item columns that say its content: its byte size and content hash.
const QStringList &contentColumns();

// What the item whose stored id is `item` holds: the bytes of its
// representations, and their content hash as a capture makes it (a
// thumbnail, added later, left out). A card says so, in its byte size and
// content hash, to show elsewhere (see IncomingRecordWriter).
struct HeldContent {
    qint64 bytes = 0;
    QString hash;
};
HeldContent heldContent(Connection &connection, const QString &item);
// Whether `copy`, the server's records of the item named `item` and its
// children, holds the item with all the content it says it has.
bool wholeOnServer(const QString &item, const QList<SyncRecord> &copy);
// Whether the item whose stored id is `item` says what it holds (its byte
// size and content hash are those of heldContent); true when it is not here.
bool holdsWhatItSays(Connection &connection, const QString &item);
// Makes the item whose stored id is `item` say what it holds. Returns
// whether it said otherwise.
bool sayWhatItHolds(Connection &connection, const QString &item);
// Notes the item named `item`, pruned here, as one whose server copy is
// changing in part (sync_pruned_in_part), when it goes across calls: 999
// representations or more known here, or `onServer` on the server. True
// when it is noted, now or before: it comes back only whole (see
// RecordReceiver::resurrect).
bool notePrunedInPart(Connection &connection, const QString &item, qint64 onServer = 0);

// A pruned item whose queued change cannot go whole: the prune took a
// representation of it that the server never confirmed (its bytes went with
// its row), such as the replacement of a text edited or copied again before
// the prune. The server keeps the content it has, which is what this
// computer pruned: none of the queued changes of the item's representations
// goes, and of the item's own change only the columns set on the item
// (isSetOnTheItem) go: still queued, over the server's copy known here; with
// none known but the server perhaps holding one (its save's reply lost),
// when that copy brings the item back. Returns the names of the records so
// settled or narrowed, whose changes taken before are stale (none when the
// item's change can go).
QSet<QString> leaveIncompletePrunedItem(Connection &connection, const QString &item);

// A pruned item that this computer kept against a deletion on the server, to
// send it again whole as new records (IncomingDeletions::sendAgain, which
// drops what it knew of the server's copy): the prune took its
// representations' bytes, so it cannot go whole any more. The server's
// deletion stands, and what this computer saved there of the item since goes
// too: the deletions of its pruned representations that the server has or
// may have, then of the item, are queued. Returns whether the item was one.
bool deleteKeptPrunedItem(Connection &connection, const QString &item);

} // namespace ExchangeRows

} // namespace quorin
