#include "Sync/Exchange/SyncReplica.h"

#include "Dependencies/Dependencies.h"
#include "Sync/Engine/SyncActivationError.h"
#include "Sync/Engine/SyncEngineFactory.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

class SyncEngineFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { Dependencies::setDefaultDatabase(history); }
    void TearDown() override { Dependencies::setDefaultDatabase(nullptr); }

    std::function<EngineControl()> factory(const QString &address)
    {
        settings.setSyncServerURI(address);
        return makeSyncEngine(settings, replicaClock(1000ns), [this](const SyncConnectionParameters &) {
            return std::make_unique<MemoryRecordStore>(server);
        });
    }

    SyncActivationError failureOf(const std::function<EngineControl()> &make)
    {
        try {
            make();
        } catch (const SyncActivationError &error) {
            return error;
        }
        ADD_FAILURE() << "an engine was made";
        return SyncActivationError::engineConstruction({});
    }

    QTemporaryDir folder;
    SettingsStore settings{std::make_unique<QSettings>(folder.filePath(u"Quorin.conf"_qs), QSettings::IniFormat)};
    std::shared_ptr<DatabaseWriter> history = fileHistory(folder.filePath(u"Quorin.sqlite"_qs));
    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    const QString address = u"postgresql://me@localhost/quorin"_qs;
};

TEST_F(SyncEngineFactoryTest, WithoutAnAddressSyncIsNotSetUpAndNothingIsCreated)
{
    const SyncActivationError error = failureOf(factory(QString()));
    EXPECT_EQ(error.kind(), SyncActivationError::Kind::missingEntitlement);
    EXPECT_EQ(error.message(), u"Sync is not set up. Enter the address of your PostgreSQL server above."_qs);
    EXPECT_EQ(error.message(), error.text());
    EXPECT_FALSE(QFile::exists(SyncMetadata::pathFor(history->path())));
}

TEST_F(SyncEngineFactoryTest, ARefusedAddressGivesTheChecksText)
{
    const QString withPassword = u"postgresql://me:secret@sync.example.net/quorin"_qs;
    const SyncActivationError error = failureOf(factory(withPassword));
    EXPECT_EQ(error.kind(), SyncActivationError::Kind::missingEntitlement);
    EXPECT_EQ(error.text(), checkSyncServerAddress(withPassword).refusal);
    EXPECT_FALSE(error.message().contains(u"secret"_qs));
}

TEST_F(SyncEngineFactoryTest, AHistoryTheEngineCannotMirrorGivesEngineConstruction)
{
    history->write([](Connection &c) {
        c.executeScript(R"(CREATE UNIQUE INDEX "unique_hash" ON "clipboardItems"("contentHash"))");
    });
    const SyncActivationError error = failureOf(factory(address));
    EXPECT_EQ(error.kind(), SyncActivationError::Kind::engineConstruction);
    EXPECT_EQ(error.message(), u"Could not start sync. The table clipboardItems has a uniqueness constraint."_qs);
    EXPECT_EQ(SyncActivationError::startFailure(u"x"_qs).message(), u"Sync could not start. x"_qs);
}

TEST_F(SyncEngineFactoryTest, TheFirstEngineSetsSyncUpAndStartsOnlyWhenAsked)
{
    ClipboardRepository::live(history).upsertByHash(textContent(u"before sync"_qs), std::nullopt,
                                                    QDateTime::currentDateTimeUtc());
    const EngineControl control = factory(address)();
    EXPECT_TRUE(QFile::exists(SyncMetadata::pathFor(history->path())));
    EXPECT_TRUE(server->liveRecords().isEmpty()); // not started
    control.start();
    control.syncNow();
    EXPECT_EQ(server->liveRecords().size(), 2);
    EXPECT_FALSE(control.isSending());
    control.stop();
}

} // namespace
} // namespace quorin::testing
