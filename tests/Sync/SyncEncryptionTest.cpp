#include "SyncReplica.h"

#include "Sync/EncryptedRecordStore.h"
#include "Sync/SyncKeyring.h"

#include "support/QtPrinters.h"

#include <QTemporaryDir>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

// Computers that sync through one server, each with a key folder of its own,
// before and after their records are sealed.
class SyncEncryptionTest : public ::testing::Test {
protected:
    struct Computer {
        std::unique_ptr<SyncReplica> replica;
        QTemporaryDir keyFolder;
        std::shared_ptr<SyncKeyring> keyring =
            std::make_shared<SyncKeyring>(SyncKeyFile(keyFolder.filePath(QStringLiteral("sync-key"))));
    };

    std::shared_ptr<RecordStore> plainStore() { return std::make_shared<MemoryRecordStore>(server); }

    std::shared_ptr<RecordStore> sealingStore(const Computer &computer)
    {
        return std::make_shared<EncryptedRecordStore>(std::make_unique<MemoryRecordStore>(server), computer.keyring,
                                                      PassphraseLimits{1, 8192});
    }

    // The computer's next start goes through `store`, as the next version of
    // Quorin, or a start after a reset, does.
    static void restartWith(Computer &computer, std::shared_ptr<RecordStore> store)
    {
        SyncReplica &replica = *computer.replica;
        replica.store->close();
        replica.exchange.reset();
        replica.store = std::move(store);
        replica.exchange = std::make_unique<SyncExchange>(replica.database, *replica.store);
        replica.connect();
    }

    std::optional<SyncRecord> serverItem(const Computer &computer, const QString &name)
    {
        auto store = sealingStore(computer);
        store->open();
        const QList<SyncRecord> found = store->fetchRecords({name});
        return found.isEmpty() ? std::nullopt : std::optional(found.front());
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
};

// A computer that slept through another's edit, then starts with a new key
// (its first start of a sealing version, or after a reset elsewhere): its
// rows keep the times they had, so the later edit wins on both.
TEST_F(SyncEncryptionTest, AnEditMadeWhileAnotherComputerSleptSurvivesANewKey)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "after a reset" : "after the first key");
        server = std::make_shared<MemoryRecordServer>();
        Computer a;
        Computer b;
        a.keyring->setPassphrase(QStringLiteral("first"));
        b.keyring->setPassphrase(QStringLiteral("first"));
        a.replica = std::make_unique<SyncReplica>(reset ? sealingStore(a) : plainStore(), 1000ns);
        b.replica = std::make_unique<SyncReplica>(reset ? sealingStore(b) : plainStore(), 2000ns);
        a.replica->connect();
        b.replica->connect();
        const auto id = a.replica->repository.upsertByHash(textContent(u"shared"_qs), std::nullopt, a.replica->now());
        a.replica->sync();
        b.replica->sync();
        ASSERT_TRUE(b.replica->repository.item(id));

        // B sleeps; A renames the item, then moves to the new key.
        a.replica->clock->advance(1min);
        a.replica->repository.renameItem(id, u"from A"_qs);
        a.replica->sync();
        if (reset)
            a.keyring->requestReset(QStringLiteral("second"));
        else
            a.keyring->setPassphrase(QStringLiteral("second"));
        restartWith(a, sealingStore(a));
        a.replica->sync();

        // B wakes an hour later and is given the passphrase.
        b.replica->clock->advance(1h);
        b.keyring->setPassphrase(QStringLiteral("second"));
        restartWith(b, sealingStore(b));
        b.replica->sync();
        a.replica->sync();
        b.replica->sync();
        for (Computer *computer : {&a, &b}) {
            const std::optional<ClipboardItem> item = computer->replica->repository.item(id);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->name, u"from A"_qs);
        }
        const std::optional<SyncRecord> stored = serverItem(a, itemName(id));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value(u"name"_qs), SyncValue::text(u"from A"_qs));
        EXPECT_TRUE(a.replica->pending().isEmpty());
        EXPECT_TRUE(b.replica->pending().isEmpty());
    }
}

} // namespace
} // namespace quorin::testing
