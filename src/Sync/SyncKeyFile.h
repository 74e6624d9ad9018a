#pragma once

#include "Sync/RecordKey.h"
#include "Sync/SyncRecord.h"

#include <QString>

#include <optional>

namespace quorin {

// The record key as this computer keeps it: a file readable by its owner only
// (0600) in Quorin's data folder, never in the preferences, never logged.
// It holds the derived key with its salt and limits, not the passphrase, and
// whether this computer, which wrote the key to the server, still has records
// from before the key to seal.
class SyncKeyFile {
public:
    explicit SyncKeyFile(QString path) : m_path(std::move(path)) {}
    // "sync-key" in Quorin's data folder.
    static SyncKeyFile standard();

    const QString &path() const { return m_path; }

    // None when there is no file or it does not hold a key.
    std::optional<RecordKey> read() const;
    // The change tag of the key record this computer wrote for the key while
    // records from before the key are left to seal; none otherwise.
    std::optional<ChangeTag> plainRecordsUpTo() const;
    // Replaces the file in one step. Throws PrivateFileError.
    void write(const RecordKey &key, std::optional<ChangeTag> plainRecordsUpTo = std::nullopt) const;
    void remove() const;

private:
    QString m_path;
};

} // namespace quorin
