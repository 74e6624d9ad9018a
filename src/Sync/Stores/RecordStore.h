#pragma once

#include "Core/TimerHandle.h"
#include "Sync/Records/SyncRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorin {

// A changed record whose body does not decode (see RecordCodec::decode).
struct UndecodableRecord {
    RecordID id;
    QString reason;
};

// A change of a record as this computer saw it on the server, fetched or
// confirmed by a save: the record's name, the tag it took, and the digest of
// the body the server stored with it (see RecordStore::bodyDigest), empty
// when that body was not transferred (too large to read).
struct SeenRecord {
    QString name;
    ChangeTag tag = 0;
    QByteArray digest = {};

    friend bool operator==(const SeenRecord &, const SeenRecord &) = default;
};

// What a fetch of changes returns: the records changed since the token, each
// once and in change-tag order, the records deleted since (tombstones), the
// token to fetch from next time, and whether more changes wait. A changed
// record whose body does not decode is listed apart, so that the fetch can
// pass it.
struct ZoneChanges {
    QList<SyncRecord> records; // each with its change tag
    QList<RecordID> deletions;
    QList<UndecodableRecord> undecodable;
    // Every change of the page, in tag order: the records, deletions and
    // undecodable records alike, whatever a store above hands on of them.
    QList<SeenRecord> seen;
    QString token;
    bool moreComing = false;
};

// The result of one save or deletion of a modify call.
struct ModifyResult {
    enum class Status {
        saved,               // stored; `changeTag` is its new tag
        serverRecordChanged, // the server holds another version: `serverRecord`
        unknownItem,         // a save with a tag of a record the server does not hold (deleted there)
        zoneNotFound,        // the zone does not exist
        assetMissing,        // a referenced asset is not on the server: put it, then save again
        notKept,             // the server does not keep the record, sent whole again (a sealing store): it
                             // answered "unknown item" once more without a deletion to show
    };

    QString name;
    Status status = Status::saved;
    // For `saved`: the record's new tag. A deletion of a record the server
    // holds no live copy of changes nothing and carries the tombstone's tag,
    // or none when the server never had the record.
    std::optional<ChangeTag> changeTag;
    // For `saved` with a tag: the digest of the body the server holds at it
    // (see RecordStore::bodyDigest).
    QByteArray digest = {};
    std::optional<SyncRecord> serverRecord;
    // For `unknownItem`: the proof the server's tombstone of the record
    // holds (see RecordID::proof); none when it holds no tombstone of it.
    std::optional<QByteArray> tombstoneProof;
};

// An asset fetched with a bound on its size (see RecordStore::fetchAsset).
struct FetchedAsset {
    enum class Status {
        found,
        missing,
        tooLarge, // over the bound: its bytes were not transferred
    };
    Status status = Status::missing;
    QByteArray bytes; // when found
    qint64 size = 0;  // its size on the server, unless missing

    bool operator==(const FetchedAsset &) const = default;
};

// Where the zone stands now on the records seen at tags (see
// RecordStore::locate).
struct SeenRecords {
    struct Now {
        // The record's tag now, live or deleted; none when the zone holds
        // no record of that name.
        std::optional<ChangeTag> tag;
        // The name of the record whose copy holds the tag seen; none when
        // none does.
        std::optional<QString> holderOfTag;
        // With `tag`: the digest of the body the record holds now.
        std::optional<QByteArray> digest;
    };
    QUuid epoch;
    QList<Now> records; // one per record asked for, in order
};

// The server side of sync: one zone of records, with change tags, tombstones
// and content-addressed assets, per account.
//
// Every operation is a blocking call and throws RecordStoreError. A store is
// used by one thread at a time, except cancel(), which any thread may call.
//
// Semantics every store shares:
// - a save carrying the tag of the server's live copy replaces it; with
//   another tag it gives serverRecordChanged with the server's copy; with a
//   tag of a deleted or unknown record it gives unknownItem;
// - a save without a tag creates the record, also over a tombstone; over a
//   live record it gives serverRecordChanged;
// - a deletion is unconditional and leaves a tombstone without fields, with a
//   new tag; the tombstone keeps the deletion's proof, which a fetch of the
//   deletion and an unknownItem result hand back;
// - removing the last live reference to an asset removes the asset with it;
// - a fetch transfers no record body over RecordCodec::maximumBodySize: such
//   a record is listed as undecodable (or left out) from its size alone;
// - a page of changes stops before the bodies it transfers would pass
//   pageBodyBytes, and holds at least one change: a computer never holds
//   more of one page than that, or one body alone;
// - tags are handed out in commit order, so a fetch from a token never skips
//   a committed change; each tag once, to one version of one record, so a
//   record's tag only grows and a tag it left is held by no other record.
class RecordStore {
public:
    enum class Operation {
        open,
        accountID,
        ensureZone,
        fetchChanges,
        modify,
        putAsset,
        fetchAsset,
        hasAsset,
        fetchRecords,
        fetchChildren,
        subscribe,
        locate,
    };

    // The most bytes of bodies one page of changes transfers (see
    // fetchChanges): a few thousand ordinary records, or four of the
    // largest.
    static constexpr qsizetype pageBodyBytes = 16 * 1024 * 1024;

    virtual ~RecordStore() = default;

    // Connects and checks the server. Fails as unreachable or refused.
    virtual void open() = 0;
    // The account's identity; another identity means another account.
    virtual QUuid accountID() = 0;
    // The key the records are sealed under on their way to the server; empty
    // for a store that keeps them as they are. Call after open(). Another
    // value means that the server's copies this computer knew are no longer
    // readable as they were (sealed anew under another key), in the same
    // account.
    virtual QString sealingKeyID() { return {}; }
    // Keeps versions of Quorin that would read and write the records in the
    // clear away from the server from now on: called by a sealing store
    // before it writes its key, and at each start with a key. Nothing here.
    virtual void requireSealedRecords() {}
    // Creates the zone when it is missing; returns its epoch, which changes
    // when the zone is created anew.
    virtual QUuid ensureZone() = 0;
    // At most `limit` changes since `token` (empty: from the start), and no
    // more of their bodies than pageBodyBytes unless one alone. A token of
    // another epoch fetches from the start, and the returned token shows the
    // new epoch. A token the store did not make fails.
    virtual ZoneChanges fetchChanges(const QString &token, int limit) = 0;
    // Saves (conditional on each record's change tag) and deletions, in one
    // transaction: one result per save, then one per deletion, in order.
    virtual QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) = 0;
    // Stores bytes under their SHA-256 digest (once: the same bytes again
    // change nothing). A digest that is not the bytes' fails.
    virtual void putAsset(const QByteArray &digest, const QByteArray &bytes) = 0;
    // The bytes stored under `digest`. An asset of more than `maximumSize`
    // bytes is refused before its bytes are transferred: only its size
    // comes.
    virtual FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize) = 0;
    // The bytes stored under each of `assets`' digests, in their order, in
    // one call: each is refused as tooLarge, only its size coming, when it
    // is larger than its reference's size. The caller bounds how many it
    // asks for and the sizes they add up to. By default one fetchAsset each.
    virtual QList<FetchedAsset> fetchAssets(const QList<AssetReference> &assets);
    virtual bool hasAsset(const QByteArray &digest) = 0;
    // Whether the store holds each of `digests`, in their order, in one
    // call. The caller bounds how many it asks about. By default one
    // hasAsset each.
    virtual QList<bool> hasAssets(const QList<QByteArray> &digests);
    // Stores each of `assets` (a digest and its bytes) as putAsset does, in
    // one call; a digest that is not its bytes' fails the call. The caller
    // bounds how many and their bytes. A failed call may leave some of them
    // stored, as separate puts would. By default one putAsset each.
    virtual void putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets);
    // The live records among `names`, each with its tag; none when the zone
    // is missing. Records whose body does not decode are left out, as here
    // and in fetchChildren.
    virtual QList<SyncRecord> fetchRecords(const QStringList &names) = 0;
    // The live records whose parent is `parentName`.
    virtual QList<SyncRecord> fetchChildren(const QString &parentName) = 0;
    // The zone's epoch and, for each of `seen`, the record's tag now, the
    // digest of its body now and the record that holds the tag it was seen
    // at; no body is transferred. Fails as zoneNotFound when the zone is
    // missing.
    virtual SeenRecords locate(const QList<SeenRecord> &seen) = 0;
    // Calls `onChange` when another machine changes the zone, on the thread
    // that subscribed (which runs an event loop), until the subscription ends.
    virtual TimerHandle subscribe(std::function<void()> onChange) = 0;
    // Ends the call in flight, if any, with a cancelled error. Any thread.
    virtual void cancel() = 0;
    // Closes every connection; the store may be opened again.
    virtual void close() = 0;

    // Calls `visit` with each page of the zone's changes from the start.
    void forEachChangePage(const std::function<void(const ZoneChanges &)> &visit);

    // Shared by the stores and their servers.

    // The body a store keeps for `record`. A record over the decoder's limit,
    // which no machine could read back, fails the call.
    static QByteArray storedBody(const SyncRecord &record);
    // The SHA-256 digest of a body as a store keeps it (a tombstone's is its
    // proof, none digested as empty), by which a change seen is told from
    // another version of the record at the same tag.
    static QByteArray bodyDigest(QByteArrayView body);
    // `identity` with the fields of a stored body. Throws DecodingError.
    static SyncRecord storedRecord(SyncRecord identity, QByteArrayView body);
    // Fails the call when `digest` is not the SHA-256 digest of `bytes`.
    static void checkAssetDigest(const QByteArray &digest, const QByteArray &bytes);
    // The result of a save whose record the server holds in another version.
    static ModifyResult serverRecordChanged(SyncRecord current);
};

} // namespace quorin
