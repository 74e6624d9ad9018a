// Clipboard reads from another X client, as the capture's worker does them:
// a 50 MiB INCR transfer in the chunk sizes toolkits use (what the read
// deadline must leave room for), and an owner that floods TARGETS with fake
// targets besides its text (the targets read and the text, with the resident
// memory the read leaves behind). Needs an X display of its own:
//
//   tests/support/x11-session build/bench/bench_x11_read

#include "Platform/X11/X11SelectionReader.h"
#include "support/X11TestSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace quorin;
using namespace quorin::testing;

namespace {

// Reads the second field of /proc/self/statm, which is the resident size in pages, and converts it
// to MiB. For example, 25,600 pages of 4,096 bytes give 100 MiB. Returns 0 when the file cannot be
// read or has too few fields.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

std::unique_ptr<HelperProcess> startOwner(const QStringList &arguments)
{
    // The helper owner program holds the clipboard. Its process lives as long as the returned
    // pointer, so it outlives the benchmark loop.
    auto owner = std::make_unique<HelperProcess>(clipboardOwnerProgram(), arguments);
    // A missing "ready" line within five minutes yields null, and the caller skips the benchmark.
    if (!owner->waitForLine(QStringLiteral("ready"), std::chrono::minutes(5)))
        return nullptr;
    return owner;
}

void BM_IncrRead50MiB(benchmark::State &state)
{
    // 52,428,800 bytes.
    constexpr qsizetype size = 50 * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the data file");
            return;
        }
        file.write(QByteArray(size, 'q'));
    }
    const auto owner =
        startOwner({QStringLiteral("--file"), QStringLiteral("image/png"), path, QStringLiteral("--incr"),
                    QStringLiteral("--chunk"), QString::number(state.range(0))});
    if (!owner) {
        state.SkipWithError("the owner did not start");
        return;
    }
    for (auto _ : state) {
        // Each iteration opens a new connection and reader, so no state carries over between
        // transfers.
        const auto connection = X11Connection::open();
        X11SelectionReader::Options options;
        // Ten minutes leaves room for the transfer at the small chunk size.
        options.deadline = std::chrono::minutes(10);
        X11SelectionReader reader(*connection, "CLIPBOARD", options);
        const auto result = reader.read("image/png");
        if (result.status != X11SelectionReader::Status::ok || result.data.size() != size)
            state.SkipWithError("the transfer did not complete");
    }
    state.SetBytesProcessed(state.iterations() * size);
}
// Real time is measured because most of the read waits on the owner process, not on this process's
// CPU.
BENCHMARK(BM_IncrRead50MiB)->ArgName("chunk")->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TargetFlood(benchmark::State &state)
{
    // The owner advertises the given number of fake targets besides its UTF8_STRING text.
    const auto owner = startOwner({QStringLiteral("--many"), QString::number(state.range(0)), QStringLiteral("--text"),
                                   QStringLiteral("UTF8_STRING"), QStringLiteral("the text")});
    if (!owner) {
        state.SkipWithError("the owner did not start");
        return;
    }
    // Measured after the owner has started, so the growth covers the reads only.
    const double before = residentMiB();
    size_t targets = 0;
    for (auto _ : state) {
        const auto connection = X11Connection::open();
        X11SelectionReader reader(*connection);
        // A failed targets query counts as zero targets. The counter keeps the count of the last
        // iteration.
        targets = reader.targets().value_or(std::vector<QByteArray>()).size();
        if (reader.read("UTF8_STRING").data != "the text")
            state.SkipWithError("the text was not read");
    }
    state.counters["targets_read"] = double(targets);
    // The growth spans all iterations, not a single read.
    state.counters["resident_growth_MiB"] = residentMiB() - before;
}
BENCHMARK(BM_TargetFlood)->ArgName("targets")->Arg(100000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Flags are parsed first. Without DISPLAY the program exits with 1 before any benchmark runs.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "bench_x11_read needs an X display: run it through tests/support/x11-session\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
