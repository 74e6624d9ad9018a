#pragma once

#include <QString>

namespace quorin {

class ExchangeSession;

// The account, the zone and the sealing key an exchange runs against. The
// first of each is adopted. Another account (another server or role, or a
// server whose data was made anew) erases the metadata and sends the history
// to it whole. A zone made anew, a server put back to an earlier state of
// its zone, or a new sealing key forgets the server's copies as they were
// known here and sends every row again, to be merged with the copies fetched
// anew by the times of its columns. A sealing key this computer moved away
// from is refused.
class AccountAndZone {
public:
    explicit AccountAndZone(const ExchangeSession &session) : m_session(session) {}

    // Checks all three against what the metadata knows of them.
    void check();
    // The zone was made anew with `epoch`: the history stays and fills it.
    void resetForZone(const QString &epoch);
    // Checks that the zone is as this computer saw it, and starts over
    // (forgets the server's copies and sends every row again) when it is
    // not: the server went back to an earlier state of the zone (a restore
    // from a backup), or the zone was made anew or is missing. True when it
    // started over, whichever the cause; only a restore counts in
    // serverWentBackCount.
    //
    // The zone keeps its epoch, and new saves take tags again that this
    // computer has passed, so that it would fetch after them for good; its
    // token may even be behind the zone's last tag again. What shows it is
    // what was seen: tags are handed out once each, so a record this
    // computer saw at a tag is held at that tag or a later one, live or
    // deleted, no other record ever holds that tag, and the record holds
    // the same body for as long as it holds the tag. The latest changes
    // this computer saw, fetched or confirmed, deletions included (a
    // tombstone keeps its tag), are checked (SyncMetadata::lastSeen): a
    // record the server no longer holds, holds at an earlier tag, holds at
    // that tag with another body (sent again after the restore and given
    // the tag anew), or whose tag another record holds, shows it. Edits,
    // deletions and prunes anywhere only move records to later tags.
    bool startOverUnlessZoneAsSeen();
    // How many times the server was seen to have gone back since this was
    // made.
    int serverWentBackCount() const { return m_serverWentBack; }

private:
    // Forgets the server's copies (and their tags, of another state of the
    // zone) and queues every row to go again, in the zone of `epoch`.
    void startOver(const QString &epoch);
    // Sends everything again when the records' sealing key changed.
    void checkSealingKey();

    const ExchangeSession &m_session;
    int m_serverWentBack = 0;
};

} // namespace quorin
