#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace quorin {

class Clock;
class DatabaseWriter;

// Sync's change capture for the life of the program. Built at start-up right
// after the history is opened, before anything writes to it: once sync has
// been set up (its metadata exists) it installs the capture and runs the
// start-up checks on a thread of its own, then, on the same thread, the
// one-time rewrite of a metadata file made before its space could be given
// back (which holds the writer for seconds). A metadata database that cannot
// be attached or migrated is logged, and the program goes on without capture.
//
// Destroyed once every other writer of the history has stopped: it ends the
// checks (between two of their writes) and interrupts the rewrite, waits for
// them, and writes the clean-end marker.
class SyncCaptureSession {
public:
    SyncCaptureSession(std::shared_ptr<DatabaseWriter> database, std::shared_ptr<Clock> clock);
    ~SyncCaptureSession();
    SyncCaptureSession(const SyncCaptureSession &) = delete;
    SyncCaptureSession &operator=(const SyncCaptureSession &) = delete;

    // Whether the capture was installed at start-up.
    bool isInstalled() const { return m_installed; }
    // Waits until the start-up checks and the rewrite have ended.
    void waitForChecks();

private:
    void rewriteOlderMetadata();

    const std::shared_ptr<DatabaseWriter> m_database;
    bool m_installed = false;
    std::atomic<bool> m_stop{false};
    std::thread m_checks;
};

} // namespace quorin
