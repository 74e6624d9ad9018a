#pragma once

#include "Sync/ColumnTimes.h"
#include "Sync/RecordStore.h"
#include "Sync/SyncRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quorin {

class Connection;
class DatabaseMigrator;

// The metadata database cannot be created, attached or migrated. Its text
// names the file and the reason, never a value of the history.
class SyncMetadataError : public std::runtime_error {
public:
    explicit SyncMetadataError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What the layer knows of one mirrored row.
enum class RecordState {
    live,    // the row exists here
    deleted, // removed here: its deletion is queued, or done
    pruned,  // removed here by retention; the server copy is untouched
};

// What the fields of a record's metadata mean together (K: the server's
// copy as last known, `changeTag` with `knownBody` and `knownParent`):
//
//   state    changeTag  offered  meaning
//   live     none       no       made here, never sent
//   live     none       yes      sent without a reply, or to go again whole
//                                (kept against a deletion, sealed anew): the
//                                server may hold it
//   live     set        -        the server holds K; a queued save goes over
//                                it
//   deleted  set, or offered     removed here; a deletion queued for it
//                                goes to the server, which has or may have it
//   deleted  otherwise, or none queued: removed on the server too, or never
//                                there
//   pruned   set        -        removed here by retention only; the server
//                                keeps K. With `prunedRow`, a change of an
//                                item still to go, from what the prune kept
//   pruned   none       -        removed here before the server confirmed
//                                it: it stays here only (offered: the
//                                server may hold it)
//
// `setAside` and `oversized` keep a live record out of the queue; a taken
// back (`takenBack`) item is one a copy took back after a prune here, which
// a deletion the server made before the copy does not reach.
//
// Orderings the exchange relies on (each checked where it is made, or by a
// test of the exchange or of every store):
// 1. Children's deletions before their parent's: the capture queues a row's
//    children's deletions before its own, a call sends its deletions
//    children first (RecordSender), and a page's deletions are applied
//    children first (RecordReceiver).
// 2. Saves before deletions in one call: a store commits a call's saves
//    before its deletions (RecordStore::modify), so a representation that
//    replaces another is on the server by the time the deletion of the one
//    it replaces is seen (IncomingDeletions).
// 3. One item in one call: the changes of an item and of its
//    representations never straddle two calls, and an entry's deletion goes
//    no later than its item's (RecordSender). A representation deleted
//    while its item is still on the server was replaced there, and a
//    confirmed entry still on the server after its item's deletion was not
//    known to the computer that deleted the item (IncomingDeletions).
struct RecordMetadata {
    QString name;
    QString pk;
    QString type;
    std::optional<QString> parentPK;
    // The last known server copy (K): its change tag, body and parent.
    std::optional<ChangeTag> changeTag;
    std::optional<QByteArray> knownBody;
    std::optional<QString> knownParent;
    // The row's time, in nanoseconds since 1970: the largest time of a local
    // change of the row or of a record received for it. A local change is
    // stamped later than it, so that it is later than everything this
    // computer has seen of the row, whatever the other computers' clocks say.
    qint64 modifiedAt = 0;
    // The time of each column's last change.
    ColumnTimes times;
    RecordState state = RecordState::live;
    // The SHA-256 digest of the row's BLOB as last read, if known.
    std::optional<QByteArray> dataDigest;
    // The record is too large to send; it stays on this computer.
    bool oversized = false;
    // A pruned row whose change was not sent yet: its columns as a JSON
    // object, from which that change is still sent.
    std::optional<QString> prunedRow;
    // A save of it went to the server without a reply yet: the server may
    // have it although K is unknown.
    bool offered = false;
    // An item pruned here: its content hash, by which a new capture of the
    // same content takes the item's identity back (see SyncCapture).
    std::optional<QString> contentHash;
    // The record cannot be sent (its row does not read, or the server does
    // not keep it or its bytes): it stays here, out of the queue, until its
    // row changes or sync starts again.
    bool setAside = false;
    // A capture took the identity of this item back after a prune here, and
    // the server has not confirmed a save of it since: a deletion the
    // server made before it does not reach it.
    bool takenBack = false;

    // K, decoded; none when the server's copy is not known.
    std::optional<SyncRecord> known() const;
};

// One entry of the queue of local changes to send: the latest kind per
// record, in the order of the last change.
struct PendingChange {
    enum class Kind { save, deletion };
    qint64 sequence = 0;
    QString name;
    Kind kind = Kind::save;
};

// The layer's own bookkeeping, in a database attached to the history's
// writing connection as "quorin_sync". Its tables carry a "sync_" prefix, a
// name no history table has, so that the capture triggers (TEMP triggers,
// which may not qualify names) reach them unqualified:
// - sync_records: one row per mirrored row (name, pk, type, zone, owner, the
//   parent, K, the row's and the columns' modification times, the state);
// - sync_tables: each mirrored table's schema and columns;
// - sync_state: the change token, the zone epoch, the account and the
//   clean-end marker;
// - sync_seen: the changes seen last on the server;
// - sync_parked: incoming records waiting for their parent;
// - sync_pending: the queue of local changes;
// - sync_assets: downloaded asset bytes waiting to be written into rows.
//
// Every function that takes a Connection runs inside a write of the history.
namespace SyncMetadata {

inline constexpr char schema[] = "quorin_sync";

// Keys of sync_state.
inline constexpr char changeTokenKey[] = "changeToken";
inline constexpr char zoneEpochKey[] = "zoneEpoch";
inline constexpr char accountKey[] = "accountID";
inline constexpr char cleanEndKey[] = "cleanEnd";
// The sealing key the server's copies were last known under (see
// RecordStore::sealingKeyID); missing from before records were sealed.
inline constexpr char sealingKeyKey[] = "sealingKey";
// The sealing keys this computer moved away from, separated by spaces: a
// reset never makes one again, so the server putting one back is refused.
inline constexpr char leftSealingKeysKey[] = "leftSealingKeys";
// The residue of this computer's change times; kept when the rest starts over.
inline constexpr char stampResidueKey[] = "stampResidue";

// The metadata file beside the history at `historyPath`: for
// ".../Quorin.sqlite", ".../.Quorin.metadata-<container>.sqlite". An
// in-memory history (":memory:") has an in-memory metadata database.
QString pathFor(const QString &historyPath);

DatabaseMigrator migrator();

// Whether the metadata database is attached to `connection`.
bool isAttached(Connection &connection);
// Creates the file at `path` (owner only) when missing, attaches it, switches
// it to write-ahead logging and migrates it. Outside any transaction. On
// failure nothing stays attached. Throws SyncMetadataError.
void attach(Connection &connection, const QString &path);

std::optional<RecordMetadata> record(Connection &connection, const QString &name);
// Every metadata row of the records whose parent pk is `parentPK`.
QList<RecordMetadata> children(Connection &connection, const QString &parentPK);
// Creates or replaces the whole metadata row.
void storeRecord(Connection &connection, const RecordMetadata &metadata);
// Gives the pruned items among `names` that have no content hash the one
// of their last known server copy, where they have one that reads.
void fillContentHashes(Connection &connection, const QStringList &names);
void forgetRecord(Connection &connection, const QString &name);

std::optional<QString> state(Connection &connection, const char *key);
void setState(Connection &connection, const char *key, const std::optional<QString> &value);

// The first `limit` entries of the queue, in order.
QList<PendingChange> pendingChanges(Connection &connection, int limit);
std::optional<PendingChange> pendingChange(Connection &connection, const QString &name);
// Queues `kind` for `name` as its latest change, at the end of the queue.
void queue(Connection &connection, const QString &name, PendingChange::Kind kind);
// Removes the entry of `name` when it is still the one of `sequence` (not
// changed again meanwhile); with no sequence, whatever entry it has.
void dequeue(Connection &connection, const QString &name, std::optional<qint64> sequence = std::nullopt);
qint64 pendingCount(Connection &connection);

// How many of the changes seen on the server sync_seen keeps.
inline constexpr int seenChangesKept = 16;
// Notes changes seen on the server, fetched or confirmed: the latest of each
// record, and of all the `seenChangesKept` latest.
void noteSeen(Connection &connection, QList<SeenRecord> seen);
// The changes noted, the latest first.
QList<SeenRecord> lastSeen(Connection &connection);

// Forgets the server's copies as they were known here (known bodies and
// parents, parked records, the changes seen, the change token) and queues every live row to be
// sent whole: the copies are fetched again and merged by the row's and
// columns' times, which are kept. So is each record's change tag, the
// version last had: a save over a copy changed or deleted since meets it.
void forgetServerCopies(Connection &connection);

// Removes every record, queue entry, parked record, staged asset and state
// but the stamp residue: the metadata starts over.
void erase(Connection &connection);

QString stateText(RecordState state);

} // namespace SyncMetadata

} // namespace quorin
