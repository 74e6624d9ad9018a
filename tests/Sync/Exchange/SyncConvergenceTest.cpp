/*
 * Runs the convergence run as parameterised tests: it builds the stores a run works against, hands
 * them to ConvergenceRun and expects an empty list of violated invariants. The stores are either
 * plain stores on one in-memory server or sealing stores that share one keyring on top of that
 * server. Each row of the variant table becomes one test case per seed, from 1 to the row's seed
 * count. A second test runs a single run chosen by command-line flags, and is skipped when no seed
 * is given.
 */
#include "SyncConvergence.h"

#include "Sync/Records/IncomingRecordCheck.h"
#include "Sync/Sealing/EncryptedRecordStore.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/RecordStoreError.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>

#include <string_view>

namespace quorin::testing {
namespace {

// Each replica gets its own MemoryRecordStore on the shared server, while the other device, the
// record listings and the failures act on the server directly.
ConvergenceStores memoryStores(const std::shared_ptr<MemoryRecordServer> &server)
{
    return {
        .makeStore = [server] { return std::make_shared<MemoryRecordStore>(server); },
        .changeAsAnotherDevice =
            [server](const SyncRecord &record) {
                server->changeAsAnotherDevice(record);
                return true;
            },
        .liveRecords = [server] { return server->liveRecords(); },
        .fetchAsset =
            [server](const QByteArray &digest) {
                // A fresh store is opened for each call, so the checks' asset fetches use none of
                // a replica's connections.
                MemoryRecordStore store(server);
                store.open();
                return store.fetchAsset(digest, maximumAssetSize);
            },
        .deletedRecordNames = [server] { return server->deletedRecordNames(); },
        .injectFailure =
            [server](RecordStore::Operation operation, bool afterApplying) {
                // Every injected failure reads as an unreachable server, whether it strikes before
                // the call applies or, with afterApplying, after it.
                server->failNextCall(operation,
                                     RecordStoreError(RecordStoreError::Kind::unreachable,
                                                      QStringLiteral("The sync server cannot be reached.")),
                                     0, afterApplying);
            },
        .clearFaults = [server] { server->clearFaults(); },
    };
}

// Every replica seals its records with one passphrase; the checks and
// "another device" read and write the server through a store of their own
// with the same key.
ConvergenceStores encryptedStores(const std::shared_ptr<MemoryRecordServer> &server,
                                  const std::shared_ptr<SyncKeyring> &keyring)
{
    const auto makeStore = [server, keyring] {
        return std::make_shared<EncryptedRecordStore>(std::make_unique<MemoryRecordStore>(server), keyring,
                                                      PassphraseLimits{1, 8192});
    };
    // Starting from the plain stores keeps deletedRecordNames, injectFailure and clearFaults on
    // the server itself; the other four functions are replaced below.
    ConvergenceStores stores = memoryStores(server);
    // One store is shared by the other device, the listings and the asset fetches, so the sealed
    // assets it learns while reading serve later fetches.
    const std::shared_ptr<RecordStore> device = makeStore();
    // The server's records, opened. Failures injected for the replicas may
    // meet this store first (several may wait, one per operation): each is
    // used up, and the reading starts again.
    const auto openedState = [device] {
        // With attempts 0 to 15, the sixteenth failure in a row is rethrown to the caller.
        for (int attempt = 0;; ++attempt) {
            try {
                device->open();
                return serverState(*device);
            } catch (const RecordStoreError &) {
                if (attempt == 15)
                    throw;
            }
        }
    };
    stores.makeStore = makeStore;
    stores.changeAsAnotherDevice = [device, openedState](const SyncRecord &record) {
        try {
            // Learns the sealed assets of the server's copies on the way.
            const auto state = openedState();
            const auto current = state.find(record.name);
            SyncRecord changed = record;
            // The change tag comes from the server's live copy, and is left empty for a record the
            // server lacks or has deleted.
            changed.changeTag = current != state.end() && current->second ? current->second->changeTag : std::nullopt;
            // Only the first result counts: the change happened when its status is saved.
            return device->modify({changed}, {}).value(0).status == ModifyResult::Status::saved;
        } catch (const RecordStoreError &) {
            return false; // a failure meant for a replica: this change does not happen
        }
    };
    // The sealed asset of each digest is learnt from the records read.
    stores.fetchAsset = [device](const QByteArray &digest) { return device->fetchAsset(digest, maximumAssetSize); };
    stores.liveRecords = [openedState] {
        QList<SyncRecord> live;
        for (const auto &[name, record] : openedState()) {
            // Deletions appear in the state as empty optionals and are skipped here.
            if (record)
                live << *record;
        }
        return live;
    };
    return stores;
}

void expectConvergence(const ConvergenceOptions &options, bool encrypted = false)
{
    // One server per run, shared by every store that run makes.
    const auto server = std::make_shared<MemoryRecordServer>();
    QTemporaryDir keyFolder;
    // The key folder and the keyring are locals of this function, so the key file stays in place
    // for the whole run.
    const auto keyring = std::make_shared<SyncKeyring>(SyncKeyFile(keyFolder.filePath(QStringLiteral("sync-key"))));
    keyring->setPassphrase(QStringLiteral("one passphrase for every replica"), true);
    ConvergenceRun run(options, encrypted ? encryptedStores(server, keyring) : memoryStores(server));
    const QStringList violations = run.run();
    // On failure, each violation is printed on a line of its own.
    EXPECT_TRUE(violations.isEmpty()) << violations.join(u'\n').toStdString();
}

// One row of the table: the replica count, the history and prune options, how many seeds it runs,
// the steps per seed, and whether its stores seal their records.
struct Variant {
    const char *name;
    int replicas;
    bool files;
    bool prunes;
    int seeds;
    int steps;
    bool encrypted = false;
};

// The seeds CI runs, one test case each.
const Variant variants[] = {
    {"TwoReplicas", 2, false, true, 40, 400},
    {"ThreeReplicas", 3, false, true, 20, 400},
    {"TwoReplicasWithoutPrunes", 2, false, false, 10, 400},
    {"TwoReplicasOnFiles", 2, true, true, 6, 250},
    {"TwoReplicasEncrypted", 2, false, true, 10, 400, true},
    {"ThreeReplicasEncrypted", 3, false, true, 5, 400, true},
};

struct Case {
    const Variant *variant;
    int seed;
};

// With the table above this gives 40+20+10+6+10+5 = 91 cases.
std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Variant &variant : variants) {
        for (int seed = 1; seed <= variant.seeds; ++seed)
            all.push_back({&variant, seed});
    }
    return all;
}

class SyncConvergence : public ::testing::TestWithParam<Case> {};

TEST_P(SyncConvergence, ReplicasEndEqualToTheServer)
{
    const Case &c = GetParam();
    // The seeded cases leave conflicts, faults, long lists and stops mid-send at their defaults.
    expectConvergence({.seed = quint64(c.seed),
                       .steps = c.variant->steps,
                       .replicas = c.variant->replicas,
                       .files = c.variant->files,
                       .prunes = c.variant->prunes},
                      c.variant->encrypted);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncConvergence, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // Names a case like TwoReplicas_seed7.
                             return std::string(info.param.variant->name) + "_seed" + std::to_string(info.param.seed);
                         });

// One chosen run, for reproducing a failure:
//   test_Sync --gtest_filter='SyncConvergenceChosen.*' --sync-seed=17 --sync-steps=2000
//     [--sync-replicas=3] [--sync-files] [--sync-no-prunes] [--sync-encrypted]
//     [--sync-long-lists=N] [--sync-no-stops]
TEST(SyncConvergenceChosen, RunsTheSeedGivenOnTheCommandLine)
{
    ConvergenceOptions options;
    bool chosen = false;
    bool encrypted = false;
    // Unknown arguments are ignored, and a repeated flag overrides the earlier one. A value that
    // is not a number parses as 0; for --sync-seed that still counts as chosen.
    for (const QString &argument : QCoreApplication::arguments()) {
        if (argument.startsWith(u"--sync-seed="_qs)) {
            options.seed = argument.section(u'=', 1).toULongLong();
            chosen = true;
        } else if (argument.startsWith(u"--sync-steps="_qs)) {
            options.steps = argument.section(u'=', 1).toInt();
        } else if (argument.startsWith(u"--sync-replicas="_qs)) {
            options.replicas = argument.section(u'=', 1).toInt();
        } else if (argument == u"--sync-files"_qs) {
            options.files = true;
        } else if (argument == u"--sync-no-prunes"_qs) {
            options.prunes = false;
        } else if (argument == u"--sync-encrypted"_qs) {
            encrypted = true;
        } else if (argument.startsWith(u"--sync-long-lists="_qs)) {
            options.longLists = argument.section(u'=', 1).toInt();
        } else if (argument == u"--sync-no-stops"_qs) {
            options.stopsMidSend = false;
        }
    }
    // Without --sync-seed, every other flag has no effect.
    if (!chosen)
        GTEST_SKIP() << "no --sync-seed given";
    expectConvergence(options, encrypted);
}

} // namespace
} // namespace quorin::testing
