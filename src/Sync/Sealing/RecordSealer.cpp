/*
 * Seals records and assets under the current RecordKey for the store, and opens them again. A
 * sealed record keeps only its identity in the clear, plus one value: a form byte followed by the
 * AEAD-sealed body, bound to the record's associated data. Assets are sealed as streams and stored
 * under the digest of their sealed bytes. m_sealedAssets maps each plain asset digest to its
 * sealed reference, learnt when an asset is put or a record is opened, so the fetch and has calls
 * find only assets known from recent calls. useKey() must come before any sealing or opening, and
 * beginCall() bounds the map between calls.
 */
#include "Sync/Sealing/RecordSealer.h"

#include "Core/DecodingError.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/SyncRows.h"
#include "Sync/Records/SyncTable.h"
#include "Sync/Sealing/AssociatedData.h"
#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

namespace {

// The parent that `record`'s own values name: a value of the first form
// opens only under it, the parent it was sealed for (a record never changes
// its parent).
std::optional<QString> parentNamedBy(const SyncRecord &record)
{
    // A record whose table has no parent column, or which has no text value in that column, names
    // no parent.
    const SyncTable *table = SyncTable::forRecordType(record.type);
    if (!table || !table->parentColumn())
        return std::nullopt;
    const std::optional<SyncValue> key = record.value(QString(*table->parentColumn()));
    const std::optional<QString> text = key ? key->toText() : std::nullopt;
    return text ? std::optional(SyncRecord::recordName(*text, QString(*table->parentType()))) : std::nullopt;
}

SyncRecord identityOf(const SyncRecord &record)
{
    SyncRecord identity;
    identity.type = record.type;
    identity.name = record.name;
    identity.parentName = record.parentName;
    identity.changeTag = record.changeTag;
    return identity;
}

std::optional<QByteArray> sealedValue(const SyncRecord &record)
{
    const std::optional<SyncValue> value = record.value(RecordSealer::sealedKey);
    return value ? value->toBytes() : std::nullopt;
}

} // namespace

const QString RecordSealer::sealedKey = QStringLiteral("quorin_sealed");

RecordSealer::RecordSealer(RecordStore &inner) : m_inner(inner)
{}

bool RecordSealer::isSealed(const SyncRecord &record)
{
    // Only a record whose single value is the sealed bytes counts as sealed; a record with any
    // other value is treated as plain.
    return record.values.size() == 1 && sealedValue(record).has_value();
}

const RecordKey &RecordSealer::key() const
{
    if (!m_key)
        throw RecordStoreError(RecordStoreError::Kind::failed, QStringLiteral("The sync store is not open."));
    return *m_key;
}

void RecordSealer::useKey(RecordKey key)
{
    m_key = std::move(key);
}

void RecordSealer::forgetKey()
{
    m_key.reset();
}

void RecordSealer::forgetAssets()
{
    m_sealedAssets.clear();
}

void RecordSealer::beginCall()
{
    // Called at the start of each call, so that references learnt or looked up in the previous
    // call stay reachable through this one.
    m_sealedAssets.forgetOlderOnceFull();
}

SyncRecord RecordSealer::sealed(const SyncRecord &plain) const
{
    SyncRecord record = identityOf(plain);
    // The leading recordForm byte marks the current form, whose associated data is
    // AssociatedData::ofRecord of the plain record. opened() tries this form first.
    record.values.insert(
        sealedKey, SyncValue::bytes(QByteArray(1, AssociatedData::recordForm)
                                    + key().seal(RecordCodec::encodeBody(plain), AssociatedData::ofRecord(plain))));
    for (auto asset = plain.assets.cbegin(); asset != plain.assets.cend(); ++asset)
        record.assets.insert(asset.key(), m_sealedAssets.value(asset->digest));
    return record;
}

std::optional<SyncRecord> RecordSealer::opened(const SyncRecord &stored, bool *authentic)
{
    if (authentic)
        *authentic = false;
    if (!isSealed(stored))
        return std::nullopt;
    const QByteArray value = *sealedValue(stored);
    std::optional<QByteArray> body;
    if (value.startsWith(AssociatedData::recordForm))
        body = key().open(QByteArrayView(value).sliced(1), AssociatedData::ofRecord(stored));
    const bool firstForm = !body;
    // A value that lacks the form byte, or has it but fails to open, is tried whole as the first
    // form, with that form's own associated data.
    if (firstForm)
        body = key().open(value, AssociatedData::ofFirstFormRecord(stored));
    if (!body)
        return std::nullopt;
    SyncRecord record;
    try {
        // The record is decoded against the stored identity, so its type, name, parent and tag
        // come from the server's record.
        record = RecordCodec::decode(identityOf(stored), *body);
    } catch (const DecodingError &) {
        // Sealed under this key in a form a later version writes.
        if (authentic)
            *authentic = true;
        return std::nullopt;
    }
    // Moved by the server to another parent: as if it failed to open. The
    // next save of it here seals it in the current form.
    if (firstForm && record.parentName != parentNamedBy(record))
        return std::nullopt;
    // The map of sealed assets is not sealed: one that does not match the
    // sealed values was altered on the server, as if it failed to open.
    if (record.assets.keys() != stored.assets.keys())
        return std::nullopt;
    if (authentic)
        *authentic = true;
    // Only an authentic record teaches its assets: the stored sealed reference of each asset is
    // recorded under the plain digest named in the sealed body.
    for (auto asset = record.assets.cbegin(); asset != record.assets.cend(); ++asset)
        m_sealedAssets.insert(asset->digest, stored.assets.value(asset.key()));
    return record;
}

std::optional<AssetReference> RecordSealer::putAsset(const QByteArray &bytes)
{
    const QByteArray sealedBytes = key().sealStream(bytes);
    // The sealed digest names the blob on the server. The plain digest, which records carry, is
    // the key that later look-ups use.
    const AssetReference reference{SyncRows::digest(sealedBytes), sealedBytes.size()};
    m_inner.putAsset(reference.digest, sealedBytes);
    m_sealedAssets.insert(SyncRows::digest(bytes), reference);
    return reference;
}

bool RecordSealer::knowsAsset(const QByteArray &digest)
{
    return m_sealedAssets.find(digest) != nullptr;
}

FetchedAsset RecordSealer::fetchAsset(const QByteArray &digest, qint64 maximumSize)
{
    const AssetReference *found = m_sealedAssets.find(digest);
    if (!found)
        return {};
    // The plain size limit is converted to the sealed size, so the store's limit allows for the
    // header and the chunk tags.
    return openedAsset(m_inner.fetchAsset(found->digest, RecordKey::sealedStreamSize(maximumSize)));
}

FetchedAsset RecordSealer::openedAsset(FetchedAsset fetched) const
{
    if (fetched.status != FetchedAsset::Status::found)
        return fetched;
    std::optional<QByteArray> plain = key().openStream(fetched.bytes);
    // The sealed bytes are dropped before the plain bytes take their place, and size becomes the
    // plain length.
    fetched.bytes.clear();
    if (!plain)
        return {}; // altered: as if missing
    fetched.size = plain->size();
    fetched.bytes = std::move(*plain);
    return fetched;
}

QList<FetchedAsset> RecordSealer::fetchAssets(const QList<AssetReference> &assets)
{
    QList<FetchedAsset> fetched(assets.size());
    QList<AssetReference> sealed;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        const AssetReference *found = m_sealedAssets.find(assets[i].digest);
        if (!found)
            continue; // missing
        // Each request asks for the sealed size of its plain size. positions records where each
        // answer goes back, so unknown digests keep their default entry.
        sealed.append(AssetReference{found->digest, RecordKey::sealedStreamSize(assets[i].size)});
        positions.append(i);
    }
    if (sealed.isEmpty())
        return fetched;
    QList<FetchedAsset> stored = m_inner.fetchAssets(sealed);
    for (qsizetype i = 0; i < stored.size() && i < positions.size(); ++i)
        fetched[positions[i]] = openedAsset(std::move(stored[i]));
    return fetched;
}

bool RecordSealer::hasAsset(const QByteArray &digest)
{
    // Checks a single digest through hasAssets(); value(0) gives false if the list comes back
    // empty.
    return hasAssets({digest}).value(0);
}

QList<bool> RecordSealer::hasAssets(const QList<QByteArray> &digests)
{
    QList<bool> held(digests.size(), false);
    QList<QByteArray> sealed;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < digests.size(); ++i) {
        if (const AssetReference *found = m_sealedAssets.find(digests[i])) {
            sealed.append(found->digest);
            positions.append(i);
        }
    }
    if (sealed.isEmpty())
        return held;
    // Only digests known to m_sealedAssets are sent to the store; the others stay false.
    const QList<bool> stored = m_inner.hasAssets(sealed);
    for (qsizetype i = 0; i < stored.size() && i < positions.size(); ++i)
        held[positions[i]] = stored[i];
    return held;
}

void RecordSealer::putAssets(const QList<QByteArray> &assets)
{
    QList<std::pair<QByteArray, QByteArray>> sealed;
    QList<std::pair<QByteArray, AssetReference>> learnt;
    for (const QByteArray &bytes : assets) {
        QByteArray sealedBytes = key().sealStream(bytes);
        const AssetReference reference{SyncRows::digest(sealedBytes), sealedBytes.size()};
        learnt.append({SyncRows::digest(bytes), reference});
        sealed.append({reference.digest, std::move(sealedBytes)});
    }
    // References are learnt only after the store's putAssets() returns, so a put that throws
    // teaches none of them.
    m_inner.putAssets(sealed);
    for (const auto &[digest, reference] : learnt)
        m_sealedAssets.insert(digest, reference);
}

} // namespace quorin
