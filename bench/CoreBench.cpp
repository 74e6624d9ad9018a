/*
 * Times two Core routines on inputs of 1,048,576 units: the SHA-256 hex digest of 'q' bytes, with
 * throughput reported, and the grapheme count of a string of é characters.
 */
#include "Core/Graphemes.h"
#include "Core/Sha256Digest.h"

#include <benchmark/benchmark.h>

#include <QString>

static void BM_Sha256_1MiB(benchmark::State &state)
{
    const QByteArray bytes(1 << 20, 'q');
    for (auto _ : state)
        benchmark::DoNotOptimize(quorin::Sha256Digest::hex(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Sha256_1MiB);

static void BM_GraphemeCount_Latin1MiB(benchmark::State &state)
{
    const QString text = QString(1 << 20, QChar(u'\u00e9'));
    for (auto _ : state)
        benchmark::DoNotOptimize(quorin::graphemeCount(text));
}
BENCHMARK(BM_GraphemeCount_Latin1MiB);

BENCHMARK_MAIN();
