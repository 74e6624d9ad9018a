// The import of another clipboard manager's store into an empty on-disk
// history, as the program runs it: the peak resident memory above what the
// process held before, as a multiple of the store's largest payload
// (peak_over_payload), and the time. The stores:
// - 42 MB whose snippets are a view that repeats one 40 MB payload 60 times
//   (RepeatedPayload);
// - one snippet with that payload inline, and one with it in an external-data
//   file (OnePayload/0 and /1);
// - one snippet that names a sparse external-data file of 1 GiB, which holds
//   nothing a snippet could (SparseExternalFile; the multiple is of 40 MB).

#include "ArchiveBuilder.h"
#include "PasteStoreFixture.h"

#include "Core/FreedMemory.h"
#include "Database/DatabasePool.h"
#include "Domain/PasteboardTypeID.h"
#include "PasteImport/PasteImport.h"
#include "Persistence/AppDatabase.h"
#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

using namespace quorin;
using namespace quorin::bench;
using namespace quorin::testing;

namespace {

constexpr qint64 payloadBytes = qint64(40) << 20;

// An archive of one item whose text is about `bytes` long.
QByteArray largeArchive(qint64 bytes)
{
    QByteArray text;
    text.reserve(bytes);
    for (qint64 line = 0; text.size() < bytes; ++line)
        text += "Line " + QByteArray::number(line) + " of a long copied text, with a few words on it.\n";
    text.truncate(bytes);
    return pasteArchive({{{QString(PasteboardTypeID::plainText), text}}});
}

// A store in a folder of its own and an empty history beside it.
struct Run {
    QTemporaryDir folder;
    std::unique_ptr<PasteStoreFixture> store = std::make_unique<PasteStoreFixture>(folder.filePath("Paste"));
    std::shared_ptr<DatabasePool> history;

    Run()
    {
        history = DatabasePool::open(folder.filePath("Quorin.sqlite"), AppDatabase::configuration());
        AppDatabase::migrator().migrate(*history);
    }
};

// Imports the store and reports the peak memory over `payload` bytes.
void importAndReport(benchmark::State &state, Run &run, qint64 payload)
{
    const ClipboardRepository repository = ClipboardRepository::live(run.history);
    const QString source = run.store->path();
    // The store's writer has let go of everything it held.
    run.store.reset();
    const qint64 before = residentBytes("VmRSS:");
    resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    PasteImportResult result;
    for (auto _ : state)
        result = importFromPaste(source, repository, QDateTime::currentDateTimeUtc());
    state.counters["seconds"] = double(timer.nsecsElapsed()) / 1e9;
    const qint64 peak = residentBytes("VmHWM:") - before;
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
    state.counters["peak_over_payload"] = double(peak) / double(payload);
    state.counters["items"] = double(result.itemsImported);
}

void BM_RepeatedPayload(benchmark::State &state)
{
    Run run;
    run.store->addInlineSnippet(largeArchive(payloadBytes));
    const QByteArray view = "ALTER TABLE ZSNIPPET RENAME TO ZSNIPPETROW;"
                            "CREATE VIEW ZSNIPPET AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r"
                            " WHERE n < "
                            + QByteArray::number(state.range(0))
                            + ") SELECT n AS Z_PK, 1 AS ZDATA, NULL AS ZSOURCEAPPLICATION, NULL AS ZTIMESTAMP,"
                              " NULL AS ZCREATEDAT FROM r";
    run.store->execute(view.constData());
    state.counters["store_MiB"] = double(QFileInfo(run.store->path()).size()) / (1 << 20);
    importAndReport(state, run, payloadBytes);
}
BENCHMARK(BM_RepeatedPayload)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);

void BM_OnePayload(benchmark::State &state)
{
    Run run;
    const QByteArray archive = largeArchive(payloadBytes);
    if (state.range(0) == 0)
        run.store->addInlineSnippet(archive);
    else
        run.store->addSnippet(externalPayload(run.store->writeExternalPayload(archive)));
    importAndReport(state, run, payloadBytes);
}
BENCHMARK(BM_OnePayload)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SparseExternalFile(benchmark::State &state)
{
    Run run;
    const QString name = QStringLiteral("6A0E7C1F-3B2D-4E59-8A7C-0D1E2F3A4B5C");
    QFile file(QDir(run.store->externalDataFolder()).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(1) << 30)) {
        state.SkipWithError("cannot make the sparse file");
        return;
    }
    file.close();
    run.store->addSnippet(externalPayload(name));
    importAndReport(state, run, payloadBytes);
}
BENCHMARK(BM_SparseExternalFile)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // As the program does at start.
    returnLargeBlocksWhenFreed();
    // The skipped snippets' log lines are not wanted here.
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorin.Quorin.*.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
