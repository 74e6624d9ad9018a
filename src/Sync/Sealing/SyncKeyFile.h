#pragma once

#include "Sync/Records/SyncRecord.h"
#include "Sync/Sealing/RecordKey.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace quorin {

// The record key as this computer keeps it: a file readable by its owner only
// (0600) in Quorin's data folder, never in the preferences, never logged.
// It holds the derived key with its salt and limits, not the passphrase, and
// whether this computer, which wrote the key to the server, still has records
// from before the key to seal, and which.
class SyncKeyFile {
public:
    // The records in the clear that this computer saw on the server before it
    // wrote the key there: the key record's first tag, and the digest of each
    // (see PlainRecordMigration), the only ones it may seal.
    struct PlainRecords {
        ChangeTag upTo = 0;
        QSet<QByteArray> digests;
    };

    explicit SyncKeyFile(QString path) : m_path(std::move(path)) {}
    // "sync-key" in Quorin's data folder.
    static SyncKeyFile standard();

    const QString &path() const { return m_path; }

    // None when there is no file or it does not hold a key.
    std::optional<RecordKey> read() const;
    // The records from before the key left to seal, while there are; none
    // otherwise.
    std::optional<PlainRecords> plainRecords() const;
    // Replaces the file in one step, on the disk before it returns. Throws
    // PrivateFileError.
    void write(const RecordKey &key, const std::optional<PlainRecords> &plainRecords = std::nullopt) const;
    void remove() const;

private:
    QString m_path;
};

} // namespace quorin
