/*
 * Keeps, behind one mutex, what the Sync pane and a start share: the pending passphrase with its
 * reset and typed-twice flags, whether the server last kept a key, the names of skipped records,
 * and the key file it reads and writes through. Each method holds the lock for its whole body, so
 * a start calling pending() sees the pane's whole change or none of it, and a key written by
 * storeKey() and the cleared skipped set change together.
 */
#include "Sync/Sealing/SyncKeyring.h"

#include <QFileInfo>

namespace quorin {

void SyncKeyring::setPassphrase(const QString &passphrase, bool typedTwice)
{
    const std::lock_guard lock(m_mutex);
    // An empty passphrase clears whatever was pending, a requested reset included; a non-empty one
    // is never a reset and stays unconfirmed unless `typedTwice` says otherwise.
    if (passphrase.isEmpty())
        m_pending.reset();
    else
        m_pending = Pending{passphrase, false, typedTwice};
}

std::optional<QString> SyncKeyring::confirmPassphrase(const QString &typedAgain)
{
    const std::lock_guard lock(m_mutex);
    if (!m_pending)
        return QStringLiteral("Type the passphrase in the Passphrase row first, then again here.");
    // A mismatch forgets the pending passphrase, so both rows must be typed again; a match that is
    // too short is kept but left unconfirmed, so it can still join an existing key but not make a
    // new one.
    if (m_pending->passphrase != typedAgain) {
        m_pending.reset();
        return QStringLiteral("The two passphrases differ. Type the passphrase again in both rows.");
    }
    if (typedAgain.size() < newPassphraseLength)
        return QStringLiteral("A new passphrase needs at least %1 characters: the server keeps a check of it that "
                              "anyone who reads the server can test guesses against.")
            .arg(newPassphraseLength);
    m_pending->typedTwice = true;
    return std::nullopt;
}

void SyncKeyring::requestReset(const QString &passphrase)
{
    const std::lock_guard lock(m_mutex);
    // A reset counts as typed twice from the start, so establishKey() makes the new key without
    // asking for confirmation.
    m_pending = Pending{passphrase, true, true};
}

std::optional<SyncKeyring::Pending> SyncKeyring::pending() const
{
    const std::lock_guard lock(m_mutex);
    return m_pending;
}

void SyncKeyring::clearPending()
{
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
}

void SyncKeyring::dropReset()
{
    const std::lock_guard lock(m_mutex);
    if (m_pending && m_pending->reset)
        m_pending.reset();
}

void SyncKeyring::noteServerKey(bool kept)
{
    const std::lock_guard lock(m_mutex);
    m_serverKeepsKey = kept;
}

std::optional<bool> SyncKeyring::serverKeepsKey() const
{
    const std::lock_guard lock(m_mutex);
    return m_serverKeepsKey;
}

bool SyncKeyring::hasKey() const
{
    const std::lock_guard lock(m_mutex);
    // Only whether the file exists: a file that holds no readable key still counts here, while
    // storedKey() returns none for it.
    return QFileInfo::exists(m_file.path());
}

std::optional<RecordKey> SyncKeyring::storedKey() const
{
    const std::lock_guard lock(m_mutex);
    return m_file.read();
}

void SyncKeyring::storeKey(const RecordKey &key, const std::optional<SyncKeyFile::PlainRecords> &plainRecords)
{
    const std::lock_guard lock(m_mutex);
    m_file.write(key, plainRecords);
    // Cleared after the write succeeds: a write that throws keeps the old count, and each new key
    // starts the skipped names over.
    m_skipped.clear();
}

std::optional<SyncKeyFile::PlainRecords> SyncKeyring::plainRecords() const
{
    const std::lock_guard lock(m_mutex);
    return m_file.plainRecords();
}

void SyncKeyring::recordSkipped(const QString &name)
{
    const std::lock_guard lock(m_mutex);
    m_skipped.insert(name);
}

int SyncKeyring::skippedCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_skipped.size());
}

void SyncKeyring::clearSkipped()
{
    const std::lock_guard lock(m_mutex);
    m_skipped.clear();
}

} // namespace quorin
