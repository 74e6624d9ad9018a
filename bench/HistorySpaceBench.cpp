// The disk space of a copy of 1,500,000 files: the history file's size after
// the copy (with 2,000 short texts copied after it) and after the copy is
// deleted, the write-ahead log's largest size during the deletion, and, with
// the file giving its free pages back (argument 1; 0: as a history that keeps
// them), the file and its log once they are given back, how long that took,
// and the longest a GUI thread's edit (one item touched) and read (the
// panel's newest 200 items), each every 5 ms meanwhile, had to wait, and the
// log left once those reads are over (with no write after them). The
// history is a database file in a temporary folder, as the running program
// keeps it. Run by hand: `build/bench/bench_history_space`.

#include "Core/ID.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"

#include "FileLists.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace quorin;
using namespace quorin::bench;

namespace {

double megabytes(qint64 bytes)
{
    return double(bytes) / 1e6;
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size();
}

void BM_DeleteAFileListOfAMillionAndAHalfFiles(benchmark::State &state)
{
    const bool givesBack = state.range(0) != 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Quorin.sqlite"));
        const QString log = path + QStringLiteral("-wal");
        DatabaseConfiguration configuration = AppDatabase::configuration();
        configuration.givesBackFreePages = givesBack;
        const auto pool = DatabasePool::open(path, configuration);
        AppDatabase::migrator().migrate(*pool);
        const ClipboardRepository repository = ClipboardRepository::live(pool);
        const QDateTime start = QDateTime::currentDateTimeUtc();

        std::optional<RawCapture> copied = copiedFiles(uriList(1'500'000, 1));
        const ClipboardRepository::ItemID list =
            repository.upsertByHash(*classify(copied->representations), std::nullopt, start);
        copied.reset();
        ClipboardRepository::ItemID latest = list;
        for (int i = 0; i < 2000; ++i) {
            const QString text = QStringLiteral("A short copy, number %1, after the long list").arg(i);
            latest = repository.upsertByHash(*classify({{QString(PasteboardTypeID::plainText), text.toUtf8()}}),
                                             std::nullopt, start.addSecs(i + 1));
        }
        pool->waitUntilSpaceGivenBack();
        state.counters["file_mb_after_copy"] = megabytes(fileBytes(path));

        // The deletion, with the log's size sampled meanwhile.
        std::atomic<bool> deleting{true};
        qint64 largestLog = 0;
        std::thread sampler([&] {
            while (deleting) {
                largestLog = std::max(largestLog, fileBytes(log));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QElapsedTimer deletion;
        deletion.start();
        repository.deleteItem(list);
        state.counters["delete_s"] = double(deletion.elapsed()) / 1e3;
        deleting = false;
        sampler.join();
        state.counters["wal_mb_largest_during_delete"] = megabytes(largestLog);
        state.counters["file_mb_after_delete"] = megabytes(fileBytes(path));
        state.counters["wal_mb_after_delete"] = megabytes(fileBytes(log));

        // A GUI thread's edits and reads while the space is given back.
        std::atomic<bool> givingBack{true};
        QElapsedTimer givenBack;
        givenBack.start();
        std::thread waiter([&] {
            pool->waitUntilSpaceGivenBack();
            state.counters["give_back_s"] = double(givenBack.elapsed()) / 1e3;
            givingBack = false;
        });
        qint64 longestEdit = 0;
        qint64 longestRead = 0;
        int edits = 0;
        do {
            QElapsedTimer timer;
            timer.start();
            repository.touch(latest, start.addSecs(5000 + edits++));
            longestEdit = std::max(longestEdit, timer.nsecsElapsed());
            timer.restart();
            benchmark::DoNotOptimize(repository.recentItems(200).size());
            longestRead = std::max(longestRead, timer.nsecsElapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (givingBack);
        waiter.join();
        state.counters["longest_gui_edit_ms"] = double(longestEdit) / 1e6;
        state.counters["longest_gui_read_ms"] = double(longestRead) / 1e6;
        state.counters["gui_edits"] = edits;
        state.counters["file_mb_given_back"] = megabytes(fileBytes(path));
        state.counters["wal_mb_given_back"] = megabytes(fileBytes(log));
        // What a read in the way left of the log, once the reads are over
        // and with no write after them.
        pool->waitUntilSpaceGivenBack();
        state.counters["wal_mb_after_the_reads"] = megabytes(fileBytes(log));
    }
}

} // namespace

BENCHMARK(BM_DeleteAFileListOfAMillionAndAHalfFiles)
    ->ArgName("gives_back")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
