// The disk space of a copy of 1,500,000 files: the history file's size after
// the copy (with 2,000 short texts copied after it) and after the copy is
// deleted, the write-ahead log's largest size during the deletion, and, with
// the file giving its free pages back (argument 1; 0: as a history that keeps
// them), the file and its log once they are given back and how long that
// took from the user's Delete; from the Delete on, the longest an edit (one
// item touched, asked every 5 ms during the deletion too) waited for the
// history's writer, and the longest a GUI thread's read (the panel's newest
// 200 items, as often) took; and the log left once those reads are over
// (with no write after them). The history is a database file in a temporary
// folder, as the running program keeps it. Run by hand:
// `build/bench/bench_history_space`.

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

        // The user's Delete: the deletion runs on a thread of its own, as the
        // panel's edits do, with the log's size sampled meanwhile. From the
        // Delete on, until the space is given back, an edit (one item
        // touched; it waits for the deletion's commit, as the panel's edits
        // queued behind it do) and a GUI thread's read of the panel's newest
        // 200 items, every 5 ms.
        std::atomic<bool> deleting{true};
        qint64 largestLog = 0;
        std::thread sampler([&] {
            while (deleting) {
                largestLog = std::max(largestLog, fileBytes(log));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QElapsedTimer sinceDelete;
        sinceDelete.start();
        std::atomic<bool> givingBack{true};
        // Written by the deletion's thread, read once it has ended.
        struct AfterDelete {
            double seconds = 0;
            double fileMB = 0;
            double logMB = 0;
            double givenBackSeconds = 0;
        } afterDelete;
        std::thread deleter([&] {
            repository.deleteItem(list);
            afterDelete.seconds = double(sinceDelete.elapsed()) / 1e3;
            deleting = false;
            afterDelete.fileMB = megabytes(fileBytes(path));
            afterDelete.logMB = megabytes(fileBytes(log));
            pool->waitUntilSpaceGivenBack();
            afterDelete.givenBackSeconds = double(sinceDelete.elapsed()) / 1e3;
            givingBack = false;
        });
        qint64 longestEdit = 0;
        qint64 longestRead = 0;
        int edits = 0;
        int editsDuringDelete = 0;
        do {
            const bool duringDelete = deleting;
            QElapsedTimer timer;
            timer.start();
            repository.touch(latest, start.addSecs(5000 + edits++));
            longestEdit = std::max(longestEdit, timer.nsecsElapsed());
            editsDuringDelete += duringDelete ? 1 : 0;
            timer.restart();
            benchmark::DoNotOptimize(repository.recentItems(200).size());
            longestRead = std::max(longestRead, timer.nsecsElapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (givingBack);
        deleter.join();
        sampler.join();
        state.counters["delete_s"] = afterDelete.seconds;
        state.counters["wal_mb_largest_during_delete"] = megabytes(largestLog);
        state.counters["file_mb_after_delete"] = afterDelete.fileMB;
        state.counters["wal_mb_after_delete"] = afterDelete.logMB;
        state.counters["given_back_s_from_delete"] = afterDelete.givenBackSeconds;
        state.counters["longest_edit_wait_ms"] = double(longestEdit) / 1e6;
        state.counters["longest_gui_read_ms"] = double(longestRead) / 1e6;
        state.counters["edits"] = edits;
        state.counters["edits_asked_during_delete"] = editsDuringDelete;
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
