#pragma once

#include <QString>

namespace quorin {

class ExchangeSession;

// The account, the zone and the sealing key an exchange runs against. The
// first of each is adopted. Another account (another server or role, or a
// server whose data was made anew) erases the metadata and sends the history
// to it whole. A zone made anew or a new sealing key forgets the server's
// copies as they were known here and sends every row again, to be merged
// with the copies fetched anew by the times of its columns. A sealing key
// this computer moved away from is refused.
class AccountAndZone {
public:
    explicit AccountAndZone(const ExchangeSession &session) : m_session(session) {}

    // Checks all three against what the metadata knows of them.
    void check();
    // The zone was made anew with `epoch`: the history stays and fills it.
    void resetForZone(const QString &epoch);

private:
    // Sends everything again when the records' sealing key changed.
    void checkSealingKey();

    const ExchangeSession &m_session;
};

} // namespace quorin
