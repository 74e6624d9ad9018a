// The clipboard repository over the synthetic histories of 100,000 and
// 1,000,000 items (SyntheticHistory.h): storing captures, listing the newest
// items and searching. Benchmarks that write remove what they added when they
// end.

#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/StructuredSearch.h"
#include "SyntheticHistory.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace quorin;
using namespace quorin::bench;

namespace {

// Every capture that BM_StoreNewTextCapture stores carries this source ID, so that
// removeBenchCaptures can tell those rows apart from the synthetic history it shares with the
// other benchmarks.
const QString benchSource = QStringLiteral("org.quorin.bench");

// Deletes through the pool's write path every row whose "sourceBundleID" is benchSource. Rows
// stored with no source, as BM_StoreRepeatedCapture stores them, do not match and stay.
void removeBenchCaptures(History &h)
{
    h.pool->write(
        [](Connection &db) { db.execute("DELETE FROM \"clipboardItems\" WHERE \"sourceBundleID\" = ?", benchSource); });
}

// Each iteration stores one capture from a prepared set of 2000 texts. Each text ends in " bench "
// and its index, so no two texts in the set are the same.
void BM_StoreNewTextCapture(benchmark::State &state)
{
    History &h = history(state.range(0));
    // The fixed seed gives the same sentences, and so the same texts, on every run.
    std::mt19937_64 random(7);
    const Vocabulary vocabulary(random);
    QList<ClassifiedContent> captures;
    for (int i = 0; i < 2000; ++i)
        captures << *classify({{QString(PasteboardTypeID::plainText),
                                (sentence(vocabulary, random) + u" bench "_qs + QString::number(i)).toUtf8()}});
    // With the 2000 iterations set below, next % 2000 takes each index from 0 to 1999 once, so
    // each capture is stored once per run.
    qsizetype next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            h.repository.upsertByHash(captures[next++ % captures.size()], benchSource, historyEnd));
    // The timed loop has ended: this is not measured.
    removeBenchCaptures(h);
}

// Stores the same content on every iteration, with no source, so nothing here is removed at the
// end.
void BM_StoreRepeatedCapture(benchmark::State &state)
{
    History &h = history(state.range(0));
    const ClassifiedContent repeated = *classify({{QString(PasteboardTypeID::plainText), repeatedText.toUtf8()}});
    for (auto _ : state)
        benchmark::DoNotOptimize(h.repository.upsertByHash(repeated, std::nullopt, historyEnd));
}

void BM_RecentItems200(benchmark::State &state)
{
    History &h = history(state.range(0));
    for (auto _ : state) {
        // DoNotOptimize on the list's data keeps the fetch from being dropped as unused.
        const QList<ClipboardItem> items = h.repository.recentItems(200);
        benchmark::DoNotOptimize(items.data());
    }
}

// The search field's path: the parser's match expression (the last word a
// prefix) and the panel's limit of 200.
void searchWord(benchmark::State &state, const char *word, const StructuredSearch &filters)
{
    History &h = history(state.range(0));
    // The dereference needs ftsQuery to give a match expression for each of the words passed here.
    const QString match = *ftsQuery(QString::fromLatin1(word));
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<ClipboardItem> items = h.repository.searchStructured(filters, match, 200);
        // Only the last iteration's count is kept, and the limit of 200 caps it, so the "results"
        // counter never exceeds 200.
        found = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["results"] = double(found);
}

void BM_SearchRareWord(benchmark::State &state)
{
    searchWord(state, "rareword", {});
}

void BM_SearchCommonWord(benchmark::State &state)
{
    searchWord(state, "commonword", {});
}

void BM_SearchWordInEveryItem(benchmark::State &state)
{
    searchWord(state, "everyword", {});
}

void BM_SearchCommonWordWithKindAndDate(benchmark::State &state)
{
    StructuredSearch filters;
    // Narrows the common word to text items dated within the 90 days before historyEnd.
    filters.kind = ContentKind::text;
    filters.after = historyEnd.addDays(-90);
    searchWord(state, "commonword", filters);
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    // Each benchmark runs once over 100,000 items and once over 1,000,000. history() receives the
    // size as state.range(0).
    benchmark->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

} // namespace

// The 2000 iterations match the 2000 prepared captures.
BENCHMARK(BM_StoreNewTextCapture)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_StoreRepeatedCapture)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_RecentItems200)->Apply(sizes);
BENCHMARK(BM_SearchRareWord)->Apply(sizes);
BENCHMARK(BM_SearchCommonWord)->Apply(sizes);
BENCHMARK(BM_SearchWordInEveryItem)->Apply(sizes);
BENCHMARK(BM_SearchCommonWordWithKindAndDate)->Apply(sizes);

BENCHMARK_MAIN();
