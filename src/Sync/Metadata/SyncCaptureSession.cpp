/*
 * Ties capture to the program's life. The constructor installs it only when sync's metadata
 * exists, then starts one thread that runs the start-up checks and, after them, the metadata
 * rewrite; both watch m_stop. The destructor sets m_stop, joins that thread and then writes the
 * clean-end marker. A failed installation is only logged, and m_installed stays false.
 */
#include "Sync/Metadata/SyncCaptureSession.h"

#include "Core/Clock.h"
#include "Core/Logging.h"
#include "Database/Connection.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseWriter.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Metadata/SyncStartupChecks.h"

namespace quorin {

SyncCaptureSession::SyncCaptureSession(std::shared_ptr<DatabaseWriter> database, std::shared_ptr<Clock> clock)
    : m_database(std::move(database))
{
    if (!m_database)
        return;
    try {
        if (!SyncCapture::metadataExists(*m_database))
            return; // sync has never been set up
        const SyncCapture::Installation installation = SyncCapture::install(*m_database, std::move(clock));
        m_installed = true;
        // The thread uses this, so it must be joined before the members go, which the destructor
        // does through waitForChecks.
        m_checks = std::thread([this, clean = installation.previousEndWasClean] {
            try {
                SyncStartupChecks::run(*m_database, clean, [this] { return m_stop.load(); });
                rewriteOlderMetadata();
            } catch (const std::exception &error) {
                qCWarning(lcSync, "Sync's start-up checks failed: %s", error.what());
            }
        });
    } catch (const std::exception &error) {
        qCWarning(lcSync, "Sync's change capture is not installed: %s", error.what());
    }
}

SyncCaptureSession::~SyncCaptureSession()
{
    // Set before the join, so the checks stop between writes and the rewrite is interrupted rather
    // than awaited in full.
    m_stop = true;
    waitForChecks();
    if (!m_database)
        return;
    try {
        // Writes only when the triggers are installed on the connection, so nothing is written
        // when installation failed.
        SyncCapture::markCleanEnd(*m_database);
    } catch (const std::exception &error) {
        qCWarning(lcSync, "Cannot mark sync's clean end: %s", error.what());
    }
}

void SyncCaptureSession::rewriteOlderMetadata()
{
    if (m_stop)
        return;
    m_database->writeWithoutTransaction([this](Connection &connection) {
        // A quit interrupts the rewrite, which is then done at the next start.
        struct Watch {
            Connection &connection;
            Watch(Connection &connection, const std::atomic<bool> &stop) : connection(connection)
            {
                // Watch clears this in its destructor, even when the rewrite throws, so later
                // writes on the connection are not cut off by m_stop.
                connection.interruptWhen(&stop);
            }
            ~Watch() { connection.interruptWhen(nullptr); }
            Watch(const Watch &) = delete;
            Watch &operator=(const Watch &) = delete;
        } watch(connection, m_stop);
        try {
            SyncMetadata::rewriteToGiveBackSpace(connection);
        } catch (const DatabaseError &) {
            // An error raised while m_stop is set is taken as the interruption; any other error
            // goes up to the thread's catch, which logs it.
            if (!m_stop)
                throw;
            qCInfo(lcSync, "The sync metadata's rewrite stopped at the quit; it is done at the next start");
        }
    });
}

void SyncCaptureSession::waitForChecks()
{
    // Not joinable when the thread never started or was already joined, so a second call returns
    // at once.
    if (m_checks.joinable())
        m_checks.join();
}

} // namespace quorin
