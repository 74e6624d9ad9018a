#pragma once

// One computer under test: a history of its own (in memory, or a file in a
// test folder), its manual clock, its metadata and its exchange with one
// record store.

#include "Core/ManualClock.h"
#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Sync/Exchange/SyncExchange.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Metadata/SyncMetadata.h"
#include "Sync/Metadata/SyncStartupChecks.h"
#include "Sync/Stores/MemoryRecordStore.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace quorin::testing {

// 2026-01-01 plus `offset`: each replica's clock stands apart by less than a
// millisecond, so that two replicas' times never tie.
inline std::shared_ptr<ManualClock> replicaClock(std::chrono::nanoseconds offset)
{
    auto clock = std::make_shared<ManualClock>();
    clock->advance(offset);
    return clock;
}

// A history on a file, opened and migrated as the program opens it.
inline std::shared_ptr<DatabaseWriter> fileHistory(const QString &path)
{
    auto database = DatabasePool::open(path, AppDatabase::configuration());
    AppDatabase::migrator().migrate(*database);
    return database;
}

inline ClassifiedContent textContent(const QString &text)
{
    return *classify({{QString(PasteboardTypeID::plainText), text.toUtf8()}});
}

inline ClassifiedContent imageContent(const QByteArray &bytes)
{
    return *classify({{QString(PasteboardTypeID::png), bytes}});
}

// A file manager's copy of `count` files: one representation each.
inline ClassifiedContent fileListContent(int count, const QString &folder = QStringLiteral("list"))
{
    QList<RawRepresentation> files;
    for (int i = 0; i < count; ++i)
        files.append({QString(PasteboardTypeID::fileURL), QStringLiteral("file:///home/someone/%1/file-%2.txt")
                                                               .arg(folder)
                                                               .arg(i, 5, 10, QLatin1Char('0'))
                                                               .toUtf8()});
    return *classify(files);
}

// A history opened with sync set up and its capture installed, and an
// exchange with `store`.
class SyncReplica {
public:
    SyncReplica(std::shared_ptr<RecordStore> store, std::chrono::nanoseconds clockOffset,
                std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true))
        : SyncReplica(std::move(store), replicaClock(clockOffset), std::move(database))
    {}

    SyncReplica(std::shared_ptr<RecordStore> store, std::shared_ptr<ManualClock> clock,
                std::shared_ptr<DatabaseWriter> database)
        : clock(std::move(clock))
        , database(std::move(database))
        , repository(ClipboardRepository::live(this->database))
        , store(std::move(store))
    {
        installCapture();
        exchange = std::make_unique<SyncExchange>(this->database, *this->store);
    }

    void installCapture()
    {
        const SyncCapture::Installation installation = SyncCapture::install(*database, clock);
        SyncStartupChecks::run(*database, installation.previousEndWasClean);
    }

    // Opens the store and checks the account and zone, as a start does.
    void connect()
    {
        store->open();
        exchange->checkAccountAndZone();
    }

    void sync()
    {
        exchange->sendAll();
        exchange->fetchAll();
    }

    QDateTime now() const { return clock->now(); }

    // Reads through the writer, where the metadata is attached.
    template<typename F>
    auto inspect(F &&work)
    {
        return database->write(SyncCapture::writeTag(), work);
    }

    std::optional<RecordMetadata> metadata(const QString &name)
    {
        return inspect([&](Connection &c) { return SyncMetadata::record(c, name); });
    }

    QList<PendingChange> pending()
    {
        return inspect([](Connection &c) { return SyncMetadata::pendingChanges(c, 1 << 20); });
    }

    qint64 count(const char *sql)
    {
        return inspect(
            [&](Connection &c) { return c.query(sql).first([](const Row &r) { return r.integer(0); }).value_or(-1); });
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<DatabaseWriter> database;
    ClipboardRepository repository;
    std::shared_ptr<RecordStore> store;
    std::unique_ptr<SyncExchange> exchange;
};

inline QStringList texts(const QList<ClipboardItem> &items)
{
    QStringList texts;
    for (const ClipboardItem &item : items)
        texts << item.textContent.value_or(QStringLiteral("<none>"));
    return texts;
}

inline QString itemName(const ID<ClipboardItem> &id)
{
    return SyncRecord::recordName(id.rawIdentifier(), QStringLiteral("clipboardItems"));
}

inline QString pinboardName(const ID<Pinboard> &id)
{
    return SyncRecord::recordName(id.rawIdentifier(), QStringLiteral("pinboards"));
}

} // namespace quorin::testing
