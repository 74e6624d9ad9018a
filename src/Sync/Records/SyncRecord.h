#pragma once

#include "Sync/Records/SyncValue.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorin {

// The server's change tag of a record: raised by every change the server
// commits, in commit order.
using ChangeTag = qint64;

// Bytes kept beside a record rather than in it, named by their SHA-256 digest.
struct AssetReference {
    QByteArray digest; // 32 bytes
    qint64 size = 0;

    friend bool operator==(const AssetReference &, const AssetReference &) = default;
};

// A record's type and name: all that a deletion carries, with what it leaves
// on the server beside the tombstone.
struct RecordID {
    QString type;
    QString name;
    // The deleting computer's proof that the deletion is its own (sealed
    // under the record key, see DeletionProofs); empty from a store
    // that keeps records as they are, and from older versions.
    QByteArray proof = {};

    // The same record, whatever the proofs.
    friend bool operator==(const RecordID &a, const RecordID &b) { return a.type == b.type && a.name == b.name; }
};

// One synchronised record: a row of a mirrored table as the machines exchange
// it. Its identity (type, name, parent) and the server's change tag travel
// beside the encoded body; the body holds two groups:
// - `values`: one value per non-NULL column, one digest per BLOB column, and
//   the modification times (kept apart so that they can be encrypted later);
// - `assets`: the asset reference of each BLOB column.
struct SyncRecord {
    QString type;
    QString name;
    std::optional<QString> parentName;
    // The tag of the server copy this record was read from; none for a
    // record the server has not stored yet.
    std::optional<ChangeTag> changeTag;
    QMap<QString, SyncValue> values;
    QMap<QString, AssetReference> assets;

    // "<pk>:<type>", the primary key in lower case.
    static QString recordName(QStringView primaryKey, QStringView type);

    RecordID id() const { return {type, name}; }
    // The value under `key`, if any.
    std::optional<SyncValue> value(const QString &key) const;

    // Keys of the time and digest fields.
    static QString columnTimeKey(QStringView column);
    static QString digestKey(QStringView column);

    // Nanoseconds since 1970; -1 when the record has no such time.
    qint64 recordTime() const;
    qint64 columnTime(QStringView column) const;
    // Times only grow: each stores the larger of the stored and the given time.
    void raiseRecordTime(qint64 time);
    void raiseColumnTime(QStringView column, qint64 time);

    // The digests of the record's assets.
    QList<QByteArray> assetDigests() const;

    friend bool operator==(const SyncRecord &, const SyncRecord &) = default;
};

} // namespace quorin
