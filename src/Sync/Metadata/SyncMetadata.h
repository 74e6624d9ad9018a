#pragma once

#include "Sync/Records/ColumnTimes.h"
#include "Sync/Records/SyncRecord.h"
#include "Sync/Stores/RecordStore.h"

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
    deleted, // removed here: its deletion is queued, or set aside
    pruned,  // removed here by retention; the server copy is untouched
};

// A record's life, in one place: what each state and flag means, which part
// acts on it, and what each end guarantees, each guarantee with the cases
// that break it written beside it. Read this first; the parts named hold the
// details.
//
// Pruned (`pruned`): retention removed the row here only (the capture's
// "prune" trigger, SyncCapture). Nothing is queued and the server copy
// stays. What this computer knew of that copy stays too, even when the
// server's copies are forgotten (SyncMetadata::forgetServerCopies keeps a
// pruned row's known body and parent).
// - A save still queued at the prune keeps the row's columns (`prunedRow`,
//   tables without BLOBs) and goes from them, but only over a server copy
//   known here (`changeTag`): sent without one, it would make the record
//   there without what the prune took (RecordSender::Outgoing::take). A
//   pruned representation the server never confirmed cannot go (its bytes
//   went with its row): the queued changes of the item's representations
//   are given up, and the server keeps its item's content as it holds it
//   (what other computers then show: "Receiving" below). Of the item's own
//   change, what is set on the item (its name, summary and copy times)
//   still goes, over the server's copy, and the columns that describe its
//   content keep the server's values. With no server copy known but one
//   perhaps there (its save's reply lost), that copy brings the item back,
//   and what is set on the item goes then (ExchangeRows::
//   leaveIncompletePrunedItem).
// - A row that vanished without the capture (removed behind the layer's
//   back, or while no capture was installed) is taken for pruned, never for
//   a deletion (RecordSender, SyncStartupChecks).
// - Incoming: a pruned item comes back only whole. A record of a pruned item
//   (the item or one of its children) in a version not known here brings
//   the item back, fetched anew with its children
//   (RecordReceiver::prunedItemsToBringBack); the item's record as a page
//   brings it is skipped (IncomingRecordWriter::isSkipped). A server copy
//   of an item that goes across calls (ordering 3) that does not hold the
//   content it says (its deletion going in several calls, or its content
//   still coming) leaves it pruned, and the page's
//   records of it go unapplied: the rest of its content brings it back
//   whole, or its deletion removes it (RecordReceiver::resurrect). A copy only
//   sealed anew, or put into a zone made anew, with the values known here,
//   leaves it pruned under its new tag.
// - A deletion fetched for a record whose children are pruned here queues
//   their deletions too: the server still has them (IncomingDeletions).
// - A new capture of the content of a pruned item the server holds, with no
//   change of it left to send, takes the item's identity back
//   (`contentHash`, `takenBack`): its pruned representations' deletions are
//   queued, and a deletion the server made before the copy does not reach
//   it until the server confirms the copy (SyncCapture, IncomingDeletions).
//   Kept so and pruned again before it went, it cannot go whole: that
//   deletion stands, and what this computer saved there of the item since
//   is deleted too (ExchangeRows::deleteKeptPrunedItem), whether the send
//   or a fetch of one of its records finds it so. An item a pin here kept
//   against a deletion, to go again whole, is marked so too.
//
// Parked (sync_parked): an incoming record not applied yet, kept with its
// body and retried only when what it waits for may have arrived
// (RecordReceiver, IncomingRecordWriter); IncomingRecordWriter::Applied
// tells why it is parked. It waits
// - for its parent (its row fails a foreign key): retried once its
//   item or pinboard is applied; those parked for an item are applied in
//   the write that applies it, a bounded chunk decoded at a time, so the
//   item never shows without the content parked for it. A parent deleted
//   here may be sent again whole by a computer that had it pinned; if not,
//   the record's own deletion follows and drops it;
// - for its item's content, an item new here: until the byte sizes of its
//   representations here, parked or in the same batch come to the item's
//   `byteSize` (more means some are of a content it had before, whose
//   deletions are still to come), whatever pages or calls they come in,
//   and, once written, hash to its `contentHash` (one of the same size may
//   be of the content before an edit: the batch is written again with the
//   item parked); retried when one of them arrives, or the deletion of one
//   that was parked. What is parked for each item is counted as it comes
//   and goes (sync_waiting_content, kept by triggers), so a check reads one
//   row. An item brought back whole waits for one representation only: it
//   comes with every one the server holds. It waits for as long as the
//   rest takes ("Receiving" below);
// - for bytes not staged yet (an asset missing at the time): marked
//   (`waitsForBytes`) and retried, the bytes fetched again, after every
//   batch applied.
// It leaves sync_parked once applied (or a version no older is applied or
// skipped), when its deletion is fetched or queued here (that deletion wins
// over it: a trigger drops it, whoever queues), and when the server's copies
// are forgotten.
//
// Set aside (`setAside`): a live record that cannot be sent (its row does
// not read, or the server does not keep it or its bytes): out of the queue,
// logged, until its row changes or sync starts again
// (SyncExchange::retrySetAside); its children wait with it. Too large
// (`oversized`): its body would be over RecordCodec::maximumSentBodySize;
// it stays here, and so do its children, until its row changes.
//
// What each end guarantees, and what breaks each guarantee:
// - Sending: a save goes once the server has its parents, or in the call
//   that saves them first (a child of a record set aside or too large waits
//   with it, see above); a deletion goes only to a server that has or may
//   have the record (`changeTag` or `offered`); a save made without a known
//   copy is `offered` before its call; the orderings below hold.
// - Receiving: a record is applied only with its parent here; a deletion
//   made here and not confirmed wins over an incoming save.
// - Receiving: a new item shows only with all its content, however long
//   the rest takes: no time lets it show with part of it, nor with a
//   representation of another version of it. Its byte size and content
//   hash say what it holds, and what came must come to both: a capture, a thumbnail and an edit keep
//   them so, its first send makes them so (RecordSender), and so do a
//   computer that merges two changes of its content made at once
//   (`sync_content_merged`, RecordReceiver::finishFetch) and one that keeps
//   it against a deletion (IncomingDeletions). But
//   - "all" is what the server holds: a pruned representation the server
//     never confirmed leaves the server its item's content as it holds it
//     (see "Pruned"); an item going across calls is held here until the
//     rest has gone (ordering 3), so that is never part of a first send;
//   - what no computer corrects waits: a representation its sender set
//     aside for good (the server never keeps it) leaves its card waiting
//     elsewhere until the sender's next start sends it again;
//   - a merge of two changes of a content made at once, one of them going
//     across calls from a sender that stopped between them, is corrected
//     to what came: the card is whole as corrected, and the rest comes as a
//     change of its own when the sender is back.
// - Receiving: a card keeps one version of its content whole: a
//   representation's deletion applies with its item's, or, when the server
//   holds another representation of the item, once the new content has all
//   come here; but
//   - a fetch that reached the end of the zone's changes drops the
//     representations whose deletions it deferred even when the new content
//     came in part: all that will come has come
//     (IncomingDeletions::dropReplacedContentAtFetchEnd); but not those of
//     an item going across calls (ordering 3) that no edit replaced and
//     whose byte size is what it holds with them: the first calls of its
//     deletion, whose last may come much later. The card stays whole until
//     then, and a pin that keeps it keeps it whole.
// - Receiving: an item kept against a deletion goes again with one version
//   of its content (IncomingDeletions). Kept with the version before a
//   replacement that came in part, that version is `superseded`: another
//   computer keeping the card may hold the replacement whole and send it
//   again too, and once it has all come here the version before goes, here
//   and on the server, so that every computer ends with the replacement
//   alone. But
//   - when no version it holds makes up its byte size, it goes with all it
//     holds, and its byte size becomes theirs: a card the same on every
//     computer, shown at once, rather than one that waits for content no
//     computer has.
// - A restore of the server, a zone made anew or missing, or a new sealing
//   key: what was known of the server's copies is forgotten, every live row
//   goes again whole, and the merge by the columns' times keeps the later
//   change of each (AccountAndZone). A restore shows by the changes last
//   seen (sync_seen, fetched or confirmed, deletions included), compared by
//   name, tag and digest.
//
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
//   deleted  set, or offered     removed here; a deletion queued (or set
//                                aside) for it goes to the server, which has
//                                or may have it
//   deleted  otherwise           removed here before the server had it:
//                                forgotten when its queue entry is taken
//   pruned   set        -        removed here by retention only; the server
//                                keeps K. With `prunedRow`, a change of an
//                                item still to go, from what the prune kept
//   pruned   none       -        removed here before the server confirmed
//                                it: it stays here only (offered: the
//                                server may hold it)
//
// A record removed here and on the server (its deletion confirmed, or
// fetched and applied) keeps no metadata: a copy the server holds again
// later (sent again whole by a computer that kept it) comes as a new one.
//
// `setAside` and `oversized` keep a live record out of the queue,
// `takenBack` marks an item a copy took back after a prune, or a pin kept
// against a deletion (see above), and `superseded` a representation of a
// kept card's content before a replacement (see "Receiving" above).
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
// 3. One item in one call, up to the call's bounds: the changes of an item
//    and of its representations go in one call when they fit in 1,000
//    records and 16 MiB of bodies (RecordSender::maximumCallRecords and
//    maximumCallBytes). A larger item goes across calls, its save first
//    (its representations wait for it here and elsewhere) and its deletion
//    last, in the call that deletes the last of its representations, so
//    that the server never holds a representation without its item, nor,
//    between two calls, an item whose representations are all deleted.
//    Retention here holds such an item until all of its changes have gone
//    (sync_unfinished_items, SyncCapture's "hold" trigger): pruned between
//    two calls, the server would keep part of it for good. An entry's
//    deletion goes no later than its item's (RecordSender). A
//    representation deleted while its item is still on the server was
//    replaced there, or its item's deletion is still to come, and a
//    confirmed entry still on the server after its item's deletion was not
//    known to the computer that deleted the item (IncomingDeletions).
struct RecordMetadata {
    QString name;
    QString pk;
    QString type;
    std::optional<QString> parentPK;
    // The last known server copy (K): its change tag, body (in the kept
    // form, see RecordCodec::encodeKeptBody) and parent.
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
    // A capture took the identity of this item back after a prune here, or
    // a pin kept it against a deletion, and the server has not confirmed a
    // save of it since: a deletion the server made before it does not reach
    // it.
    bool takenBack = false;
    // With `takenBack`: the deletion of the item itself that it was kept
    // against came in the zone's changes. A later one that comes is of a
    // copy the server held since (sent from here, its reply lost, or from
    // another computer), which reaches the item as any deletion does (see
    // IncomingDeletions). Stored as `takenBack` 2.
    bool deletionFetched = false;
    // A representation of the content its item held before another computer
    // replaced it, kept and sent again with the item against a deletion
    // because the replacement had come here in part only: it gives way to
    // the replacement if that comes whole (IncomingDeletions).
    bool superseded = false;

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
// - sync_parked: incoming records parked for their parent, their item's
//   content or their bytes (see "Parked" above);
// - sync_waiting_content: per item, the representations parked for it and
//   their staged bytes, kept from sync_parked by triggers (named before
//   "parked" was the word; renamed, a file opened again by an earlier
//   version would fail its fetches);
// - sync_pending: the queue of local changes;
// - sync_assets: downloaded asset bytes waiting to be written into rows;
// - sync_assets_released: the staged bytes that may no longer be needed
//   (staged, or left by a parked record, since the last batch), kept by
//   triggers, which the end of each batch drops unless a parked record
//   still needs them;
// - sync_replaced_content: the items that hold representations whose
//   fetched deletions are deferred, or superseded ones (see "Receiving"
//   above), the only ones the drop of replaced content reads;
// - sync_unfinished_items: the items whose changes go across calls, whose
//   save the server refused in a call that saved their content, or whose
//   representation deleted on the server goes again from here (see
//   IncomingDeletions::keepRepresentation), and have not all gone yet:
//   until then the server's copy does not hold what the item says, and
//   retention holds them here (see ordering 3 above);
// - sync_content_merged: the items whose content this computer merged from
//   two changes made at once, to correct once all of it is here (see
//   "Receiving" above).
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
// Set while a call that sends changes has had no answer (its reply lost, or
// the computer stopped during it): the server may hold what it sent, and
// another computer may have deleted that since. The next send fetches first
// (see SyncExchange::sendBatch).
inline constexpr char replyOwedKey[] = "replyOwed";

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
// Notes the item `itemName` (a record name) as one whose server copy does
// not hold all it says until changes from here have gone: retention holds it
// here until then (sync_unfinished_items).
void noteUnfinishedItem(Connection &connection, const QString &itemName);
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

// A file made before its free pages could be given back (see
// giveBackFreePages) is rewritten once in the mode that gives them back; a
// statement that holds the writer for as long as the file takes to copy
// (seconds for a long list's metadata), so it is run once the program has
// started, off the thread that starts it. Whether it rewrote. Outside any
// transaction; throws DatabaseError, and an interrupted rewrite leaves the
// file as it was.
bool rewriteToGiveBackSpace(Connection &connection);

// The metadata file's space, given back as the history's is (see
// DatabaseConfiguration::givesBackFreePages): one step of its free pages
// past those kept; how many it gave back. Each step is a write of its own,
// so that other writes go between them.
qint64 giveBackFreePages(Connection &connection);
// Outside any transaction: the log's pages copied into the file (which the
// pages given back leave only then) and the log cut to nothing, when
// `always` or when the log is longer than the history's bound.
void cutLog(Connection &connection, bool always);

// Removes every record, queue entry, parked record, staged asset and state
// but the stamp residue: the metadata starts over.
void erase(Connection &connection);

QString stateText(RecordState state);

} // namespace SyncMetadata

} // namespace quorin
