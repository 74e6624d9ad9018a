#include "Sync/Stores/RecordStore.h"

#include "Core/Sha256Digest.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

void RecordStore::forEachChangePage(const std::function<void(const ZoneChanges &)> &visit)
{
    constexpr int pageSize = 200;
    QString token;
    ZoneChanges changes;
    do {
        changes = fetchChanges(token, pageSize);
        visit(changes);
        token = changes.token;
    } while (changes.moreComing);
}

QList<FetchedAsset> RecordStore::fetchAssets(const QList<AssetReference> &assets)
{
    QList<FetchedAsset> fetched;
    fetched.reserve(assets.size());
    for (const AssetReference &asset : assets)
        fetched.append(fetchAsset(asset.digest, asset.size));
    return fetched;
}

QList<bool> RecordStore::hasAssets(const QList<QByteArray> &digests)
{
    QList<bool> held;
    held.reserve(digests.size());
    for (const QByteArray &digest : digests)
        held.append(hasAsset(digest));
    return held;
}

void RecordStore::putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets)
{
    for (const auto &[digest, bytes] : assets)
        putAsset(digest, bytes);
}

QByteArray RecordStore::storedBody(const SyncRecord &record)
{
    QByteArray body = RecordCodec::encodeBody(record);
    if (body.size() > RecordCodec::maximumBodySize)
        throw RecordStoreError(RecordStoreError::Kind::failed,
                               QStringLiteral("The record %1 is larger than the sync server accepts (%2 bytes).")
                                   .arg(record.name)
                                   .arg(RecordCodec::maximumBodySize));
    return body;
}

QByteArray RecordStore::bodyDigest(QByteArrayView body)
{
    return QByteArray::fromHex(Sha256Digest::hex(body).toLatin1());
}

SyncRecord RecordStore::storedRecord(SyncRecord identity, QByteArrayView body)
{
    return RecordCodec::decode(std::move(identity), body);
}

void RecordStore::checkAssetDigest(const QByteArray &digest, const QByteArray &bytes)
{
    if (digest != QByteArray::fromHex(Sha256Digest::hex(bytes).toLatin1()))
        throw RecordStoreError(RecordStoreError::Kind::failed,
                               QStringLiteral("The asset's digest is not the SHA-256 digest of its bytes."));
}

ModifyResult RecordStore::serverRecordChanged(SyncRecord current)
{
    ModifyResult result;
    result.name = current.name;
    result.status = ModifyResult::Status::serverRecordChanged;
    result.serverRecord = std::move(current);
    return result;
}

} // namespace quorin
