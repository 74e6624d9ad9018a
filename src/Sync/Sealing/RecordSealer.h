#pragma once

#include "Sync/Sealing/RecentHash.h"
#include "Sync/Sealing/RecordKey.h"
#include "Sync/Stores/RecordStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorin {

// Seals records and their assets under the record key on their way to the
// store underneath, and opens them on their way back.
// - A sealed record keeps its identity (type, name, parent) and one value,
//   sealedKey: its encoded body sealed with its type, name and parent as
//   associated data, so that a value moved to another record or parent does
//   not open.
// - Its assets are sealed streams, stored under the digest of their sealed
//   bytes; the sealer learns the sealed asset of each plain digest from the
//   assets it puts and the records it opens, and keeps what its recent calls
//   learnt (see beginCall()).
class RecordSealer {
public:
    static const QString sealedKey;
    // The sealed assets learnt, past which beginCall() forgets the older
    // ones: more than a call's.
    static constexpr qsizetype keptAssets = 10'000;

    explicit RecordSealer(RecordStore &inner);

    // Whether `record` holds a sealed value and nothing else.
    static bool isSealed(const SyncRecord &record);

    // The key records are sealed under; fails the call before one is used.
    const RecordKey &key() const;
    void useKey(RecordKey key);
    void forgetKey();
    // Forgets the sealed assets learnt so far.
    void forgetAssets();
    // Called as a call of the store begins (a fetch of changes, a modify):
    // what the calls before the last learnt is forgotten once there is much
    // of it, so that a session's memory does not grow with every asset it
    // ever put or saw. Each call's lookups follow its own puts and opened
    // records (a batch's puts, then its modify; a page, then its assets),
    // or come in the next call; an asset forgotten is put again (sealed
    // anew) when a save needs it.
    void beginCall();

    SyncRecord sealed(const SyncRecord &plain) const;
    // `authentic`: whether the copy is this key's own and unaltered, also
    // when its body is of a form this version does not decode.
    std::optional<SyncRecord> opened(const SyncRecord &stored, bool *authentic = nullptr);

    // Seals `bytes` and puts them in the store underneath.
    std::optional<AssetReference> putAsset(const QByteArray &bytes);
    // Whether the sealed asset of the plain `digest` is known.
    bool knowsAsset(const QByteArray &digest);
    // The opened bytes of the asset with the plain `digest`: missing when its
    // sealed asset is not known or does not open. The bound is on the bytes
    // opened.
    FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize);
    // As RecordStore::fetchAssets, by the plain digests and sizes, in one
    // call of the store underneath.
    QList<FetchedAsset> fetchAssets(const QList<AssetReference> &assets);
    bool hasAsset(const QByteArray &digest);
    // As RecordStore::hasAssets and putAssets, by the plain digests and
    // bytes, each in one call of the store underneath.
    QList<bool> hasAssets(const QList<QByteArray> &digests);
    void putAssets(const QList<QByteArray> &assets);

private:
    // `fetched` from the store underneath, opened: missing when it does not
    // open.
    FetchedAsset openedAsset(FetchedAsset fetched) const;

    RecordStore &m_inner;
    std::optional<RecordKey> m_key;
    // The sealed asset of each plain digest, as learnt from this session's
    // puts and opened records.
    RecentHash<QByteArray, AssetReference> m_sealedAssets{keptAssets};
};

} // namespace quorin
