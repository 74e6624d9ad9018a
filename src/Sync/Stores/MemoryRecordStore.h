/*
 * Declares MemoryRecordStore, a RecordStore that serves every operation from a shared
 * MemoryRecordServer through its own connection state.
 */
#pragma once

#include "Sync/Stores/MemoryRecordServer.h"
#include "Sync/Stores/RecordStore.h"

#include <memory>

namespace quorin {

// One machine's connection to a MemoryRecordServer. A change it makes is
// notified to the other stores of the server, never to itself.
class MemoryRecordStore : public RecordStore {
public:
    // The connection starts closed, so every operation other than open fails until open()
    // succeeds.
    explicit MemoryRecordStore(std::shared_ptr<MemoryRecordServer> server);
    ~MemoryRecordStore() override;

    void open() override;
    QUuid accountID() override;
    QUuid ensureZone() override;
    ZoneChanges fetchChanges(const QString &token, int limit) override;
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override;
    void putAsset(const QByteArray &digest, const QByteArray &bytes) override;
    FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize) override;
    QList<FetchedAsset> fetchAssets(const QList<AssetReference> &assets) override;
    bool hasAsset(const QByteArray &digest) override;
    QList<SyncRecord> fetchRecords(const QStringList &names) override;
    QList<SyncRecord> fetchChildren(const QString &parentName) override;
    SeenRecords locate(const QList<SeenRecord> &seen) override;
    TimerHandle subscribe(std::function<void()> onChange) override;
    // Interrupts only a call held on the server.
    void cancel() override;
    void close() override;

private:
    // Shared with the other stores of the same server.
    std::shared_ptr<MemoryRecordServer> m_server;
    // Read and written only under the server's mutex.
    MemoryRecordServer::Connection m_connection;
};

} // namespace quorin
