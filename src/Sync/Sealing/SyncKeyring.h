#pragma once

#include "Sync/Sealing/SyncKeyFile.h"

#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace quorin {

// What the Sync pane and the encrypted record store share: the passphrase
// typed for the next start (kept in memory only, until the store has used
// it), a reset asked for, the key file, and the records skipped because they
// did not open. Any thread.
class SyncKeyring {
public:
    explicit SyncKeyring(SyncKeyFile file) : m_file(std::move(file)) {}

    struct Pending {
        QString passphrase;
        // A new salt and key: every computer then needs this passphrase.
        bool reset = false;
        // Typed twice, the same: only such a passphrase makes a new key.
        bool typedTwice = false;
    };

    // A new key's passphrase has at least this many characters: the server
    // keeps a check of the key, against which anyone who reads the server
    // can test guesses.
    static constexpr qsizetype newPassphraseLength = 8;

    // The passphrase the next start uses (an empty one is none).
    void setPassphrase(const QString &passphrase, bool typedTwice = false);
    // The pending passphrase typed again: none when it is the same and long
    // enough for a new key, which it may then make; else why not (the
    // pending passphrase is forgotten when they differ).
    std::optional<QString> confirmPassphrase(const QString &typedAgain);
    // The next start makes a new key from `passphrase` (typed twice).
    void requestReset(const QString &passphrase);
    std::optional<Pending> pending() const;
    // Forgets the pending passphrase once a start used or refused it.
    void clearPending();
    // Forgets a pending reset (sync was switched off before it ran).
    void dropReset();

    // Whether the server kept a key when a start last looked: none before
    // one did. A computer that has no key of its own while the server keeps
    // one joins the others, with their passphrase.
    void noteServerKey(bool kept);
    std::optional<bool> serverKeepsKey() const;

    // Whether this computer keeps a key.
    bool hasKey() const;
    std::optional<RecordKey> storedKey() const;
    // Keeps `key` in the key file. Throws what SyncKeyFile::write throws.
    void storeKey(const RecordKey &key, const std::optional<SyncKeyFile::PlainRecords> &plainRecords = std::nullopt);
    // See SyncKeyFile::plainRecords.
    std::optional<SyncKeyFile::PlainRecords> plainRecords() const;

    // A record that did not open, once per name; the count starts over with
    // every new key.
    void recordSkipped(const QString &name);
    int skippedCount() const;
    void clearSkipped();

private:
    const SyncKeyFile m_file;
    mutable std::mutex m_mutex;
    std::optional<Pending> m_pending;
    std::optional<bool> m_serverKeepsKey;
    QSet<QString> m_skipped;
};

} // namespace quorin
