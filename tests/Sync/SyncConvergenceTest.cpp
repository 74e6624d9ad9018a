#include "SyncConvergence.h"

#include "Sync/RecordStoreError.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>

namespace quorin::testing {
namespace {

ConvergenceStores memoryStores(const std::shared_ptr<MemoryRecordServer> &server)
{
    return {
        .makeStore = [server] { return std::make_shared<MemoryRecordStore>(server); },
        .changeAsAnotherDevice = [server](const SyncRecord &record) { server->changeAsAnotherDevice(record); },
        .liveRecords = [server] { return server->liveRecords(); },
        .deletedRecordNames = [server] { return server->deletedRecordNames(); },
        .injectFailure =
            [server](RecordStore::Operation operation, bool afterApplying) {
                server->failNextCall(operation,
                                     RecordStoreError(RecordStoreError::Kind::unreachable,
                                                      QStringLiteral("The sync server cannot be reached.")),
                                     0, afterApplying);
            },
        .clearFaults = [server] { server->clearFaults(); },
    };
}

void expectConvergence(const ConvergenceOptions &options)
{
    const auto server = std::make_shared<MemoryRecordServer>();
    ConvergenceRun run(options, memoryStores(server));
    const QStringList violations = run.run();
    EXPECT_TRUE(violations.isEmpty()) << violations.join(u'\n').toStdString();
}

struct Variant {
    const char *name;
    int replicas;
    bool files;
    bool prunes;
    int seeds;
    int steps;
};

// The seeds CI runs, one test case each.
const Variant variants[] = {
    {"TwoReplicas", 2, false, true, 40, 400},
    {"ThreeReplicas", 3, false, true, 20, 400},
    {"TwoReplicasWithoutPrunes", 2, false, false, 10, 400},
    {"TwoReplicasOnFiles", 2, true, true, 6, 250},
};

struct Case {
    const Variant *variant;
    int seed;
};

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
    expectConvergence({.seed = quint64(c.seed),
                       .steps = c.variant->steps,
                       .replicas = c.variant->replicas,
                       .files = c.variant->files,
                       .prunes = c.variant->prunes});
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncConvergence, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.variant->name) + "_seed" + std::to_string(info.param.seed);
                         });

// One chosen run, for reproducing a failure:
//   test_Sync --gtest_filter='SyncConvergenceChosen.*' --sync-seed=17 --sync-steps=2000
//     [--sync-replicas=3] [--sync-files] [--sync-no-prunes]
TEST(SyncConvergenceChosen, RunsTheSeedGivenOnTheCommandLine)
{
    ConvergenceOptions options;
    bool chosen = false;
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
        }
    }
    if (!chosen)
        GTEST_SKIP() << "no --sync-seed given";
    expectConvergence(options);
}

} // namespace
} // namespace quorin::testing
