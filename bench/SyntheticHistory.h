// The synthetic histories of 100,000 and 1,000,000 items that the
// benchmarks over the history share.
//
// Each history is built once into a database file under the build folder
// (QUORIN_BENCH_DATA_DIR) and reused by later runs; building the larger one
// takes minutes. The histories: mixed kinds (55% text, 10% rich text, 12%
// links, 10% images with recognised text, 8% files, 5% colours), text of a
// few words to a few hundred words drawn from a skewed vocabulary, each item
// with its representations (images carry a 4 KiB stand-in), last-copied times
// spread over two years ending at historyEnd. Three marker words: "rareword"
// in 0.01% of the items, "commonword" in 1% and "everyword" in every item.

#pragma once

#include "Database/DatabasePool.h"
#include "Persistence/ClipboardRepository.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <random>

namespace quorin::bench {

// The capture that every history holds once, for storing it again.
extern const QString repeatedText;
// The last-copied time of the newest item.
extern const QDateTime historyEnd;

// Pseudo-words of consonant-vowel syllables; none of them begins like a
// marker word, so prefix matches of the markers find the markers only.
class Vocabulary {
public:
    explicit Vocabulary(std::mt19937_64 &random);

    // Skewed: a few words are very frequent, most are rare.
    const QString &pick(std::mt19937_64 &random) const;

private:
    QStringList m_words;
};

// A text of one to a few hundred words.
QString sentence(const Vocabulary &vocabulary, std::mt19937_64 &random);

struct History {
    std::shared_ptr<DatabasePool> pool;
    ClipboardRepository repository;
};

// The database file of the history of `itemCount` items, built on first
// use; for benchmarks that change a copy of it.
QString historyFile(qint64 itemCount);

// The history of `itemCount` items, built on first use, opened once per
// process.
History &history(qint64 itemCount);

} // namespace quorin::bench
