/*
 * Builds and caches synthetic clipboard histories of a given item count for the benchmarks.
 * historyFile and history build the SQLite file the first time a size is asked for. buildHistory
 * writes it under a ".building" name and renames it only after every row is in, so an interrupted
 * build leaves nothing at the final path. The item contents come from one seeded generator and
 * repeat between builds, while the item identifiers come from QUuid and differ each time. history
 * also keeps one opened pool and repository per size for the rest of the process.
 */
#include "SyntheticHistory.h"

#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/SqlEncoding.h"
#include "Persistence/AppDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>
#include <map>

namespace quorin::bench {

// Contains "everyword" like every synthetic item's markers, so searches for that word match this
// capture too.
const QString repeatedText = QStringLiteral("the capture that is copied again and again everyword");
// Latest time in the history: each item's last use lies up to historySeconds before it, and the
// repeated capture is stamped with it exactly.
const QDateTime historyEnd = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

// Makes 20000 words of one to four consonant-vowel syllables, such as "ba" or "tokelu"; the moduli
// 16 and 5 match the letter counts of the two tables, excluding their terminators.
Vocabulary::Vocabulary(std::mt19937_64 &random)
{
    static const char consonants[] = "bcdfghjklmnpstvz";
    static const char vowels[] = "aeiou";
    std::uniform_int_distribution<int> syllableCount(1, 4);
    for (int i = 0; i < 20000; ++i) {
        QString word;
        for (int s = syllableCount(random); s > 0; --s) {
            word += QLatin1Char(consonants[random() % 16]);
            word += QLatin1Char(vowels[random() % 5]);
        }
        m_words << word;
    }
}

// Cubing a uniform u skews picks toward the start of the list: u = 0.5 gives index 0.125 × 19999 ≈
// 2499, so half of all picks fall in the first eighth of the words.
const QString &Vocabulary::pick(std::mt19937_64 &random) const
{
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    return m_words[qsizetype(double(m_words.size() - 1) * u * u * u)];
}

// Half the sentences have 1–12 words, 45% have 12–79 and 5% have 80–399; a period and newline
// replace the space before word indexes 10, 21, 32 and so on.
QString sentence(const Vocabulary &vocabulary, std::mt19937_64 &random)
{
    const int bucket = int(random() % 100);
    const int words = bucket < 50   ? 1 + int(random() % 12)
                      : bucket < 95 ? 12 + int(random() % 68)
                                    : 80 + int(random() % 320);
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += (i % 11 == 10) ? QStringLiteral(".\n") : QStringLiteral(" ");
        text += vocabulary.pick(random);
    }
    return text;
}

namespace {

// Two 365-day years in seconds, the window that last-use times are spread over.
constexpr qint64 historySeconds = 2 * 365 * 86400;

// The path depends only on the count, e.g. 100000 gives history-100000.sqlite, so each size is
// built once and reused by later runs.
QString historyPath(qint64 itemCount)
{
    return QStringLiteral(QUORIN_BENCH_DATA_DIR "/history-%1.sqlite").arg(itemCount);
}

// One synthetic capture's representations and, for an image, its recognised
// text.
struct SyntheticItem {
    QList<RawRepresentation> representations;
    std::optional<QString> recognisedText;
};

// One roll of 0–99 picks the kind: 55% plain text, 10% text plus HTML, 12% link, 10% PNG with the
// sentence as recognised text, 8% file URL plus its path, 5% hex colour string.
SyntheticItem syntheticItem(qint64 index, const Vocabulary &vocabulary, std::mt19937_64 &random)
{
    const QString text = sentence(vocabulary, random);
    const auto plain = [](const QString &value) {
        return RawRepresentation{QString(PasteboardTypeID::plainText), value.toUtf8()};
    };
    const int kind = int(random() % 100);
    if (kind < 55)
        return {{plain(text)}, {}};
    if (kind < 65)
        return {{plain(text), {QString(PasteboardTypeID::html), (u"<p>"_qs + text + u"</p>"_qs).toUtf8()}}, {}};
    if (kind < 77) {
        const QString link = u"https://"_qs + vocabulary.pick(random) + u".example.com/"_qs + vocabulary.pick(random)
                             + u'/' + vocabulary.pick(random) + u"?q="_qs + QString::number(index);
        return {{plain(link)}, {}};
    }
    if (kind < 87) {
        QByteArray png(4096, Qt::Uninitialized);
        for (qsizetype i = 0; i < png.size(); ++i)
            png[i] = char(random());
        // 4096 random bytes whose first eight are overwritten with the PNG signature.
        png.replace(0, 8, "\x89PNG\r\n\x1a\n");
        return {{{QString(PasteboardTypeID::png), png}}, text};
    }
    if (kind < 95) {
        const QString url =
            u"file:///home/user/Documents/"_qs + vocabulary.pick(random) + u'-' + QString::number(index) + u".pdf"_qs;
        return {{{QString(PasteboardTypeID::fileURL), url.toUtf8()}, plain(url.mid(7))}, {}};
    }
    // The index modulo 0xFFFFFF as six hex digits, e.g. index 255 gives "#0000ff".
    return {{plain(QStringLiteral("#%1").arg(index % 0xFFFFFF, 6, 16, QLatin1Char('0')))}, {}};
}

// The marker words of item `index`, appended to its searchable text.
QString markers(qint64 index)
{
    // Items 7, 10007, … get rareword (one in 10000), indexes ending in 03 get commonword (one in
    // 100), and every item gets everyword.
    QString words;
    if (index % 10000 == 7)
        words += QStringLiteral(" rareword");
    if (index % 100 == 3)
        words += QStringLiteral(" commonword");
    return words + QStringLiteral(" everyword");
}

void buildHistory(const QString &path, qint64 itemCount)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString building = path + QStringLiteral(".building");
    // Removes a leftover interrupted build, including SQLite's WAL and shared-memory files, so the
    // migration starts on an empty database.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(building + suffix);
    std::fprintf(stderr, "Building a history of %lld items in %s ...\n", static_cast<long long>(itemCount),
                 qPrintable(path));
    QElapsedTimer timer;
    timer.start();
    {
        const std::shared_ptr<DatabasePool> pool = DatabasePool::open(building, AppDatabase::configuration());
        AppDatabase::migrator().migrate(*pool);
        // Random identifiers and hashes touch index pages all over the file:
        // a large page cache keeps building from going to disk for each row.
        pool->writeWithoutTransaction([](Connection &db) { db.executeScript("PRAGMA cache_size = -2000000"); });
        // Quoted column names from the table definition, with one placeholder per column: three
        // columns would give VALUES (?, ?, ?).
        QStringList columns;
        for (const QLatin1StringView column : ClipboardItem::table().columns())
            columns << u'"' + QString(column) + u'"';
        const QString insertItem = u"INSERT INTO \"clipboardItems\" ("_qs + columns.join(u", ") + u") VALUES (?"_qs
                                   + QStringLiteral(", ?").repeated(columns.size() - 1) + u')';
        // A fixed seed makes words, kinds, times and sources the same on every build.
        std::mt19937_64 random(20240601);
        const Vocabulary vocabulary(random);
        // Each 20000-row batch is one write with its own progress line; 50000 items give batches
        // ending at 20000, 40000 and 50000.
        constexpr qint64 batch = 20000;
        for (qint64 start = 0; start < itemCount; start += batch) {
            pool->write([&](Connection &db) {
                for (qint64 index = start; index < std::min(itemCount, start + batch); ++index) {
                    const SyntheticItem synthetic = syntheticItem(index, vocabulary, random);
                    ClassifiedContent content = *classify(synthetic.representations);
                    // For an image, the recognised text sets preview and character count, and it
                    // becomes the searchable text when classification found none.
                    if (synthetic.recognisedText) {
                        content.preview = collapsedPreview(*synthetic.recognisedText);
                        content.characterCount = synthetic.recognisedText->size();
                    }
                    content.textContent =
                        content.textContent.value_or(synthetic.recognisedText.value_or(QString())) + markers(index);
                    // Last use falls within two years before historyEnd, first use up to a day
                    // before that.
                    const QDateTime last = historyEnd.addSecs(-qint64(random() % historySeconds));
                    const QDateTime first = last.addSecs(-qint64(random() % 86400));
                    // A quarter of the items have no source app; the rest get one of 40 names,
                    // with a use count of 1 to 3.
                    const ClipboardItem::Draft item(
                        content.contentHash, content.kind, content.title, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, content.preview, content.textContent,
                        content.characterCount, content.byteSize,
                        random() % 4 == 0 ? std::optional<QString>()
                                          : u"org.example.app"_qs + QString::number(random() % 40),
                        first, last, qint64(1 + random() % 3));
                    QList<DatabaseValue> values = item.columnValues();
                    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    // The first column value is replaced by a fresh UUID, which the representation
                    // rows also use as their itemID.
                    values[0] = id;
                    db.executeValues(insertItem, values);
                    for (const RawRepresentation &representation : content.representations)
                        db.execute(
                            "INSERT INTO \"itemRepresentations\" (\"itemID\", \"uti\", \"data\") VALUES (?, ?, ?)", id,
                            representation.uti, representation.data);
                }
            });
            std::fprintf(stderr, "  %lld items, %.0f s\n", static_cast<long long>(std::min(itemCount, start + batch)),
                         double(timer.elapsed()) / 1000);
        }
        // The capture that the repeated-capture benchmark stores again.
        ClipboardRepository::live(pool).upsertByHash(
            *classify({{QString(PasteboardTypeID::plainText), repeatedText.toUtf8()}}), std::nullopt, historyEnd);
    }
    // The pool's block has ended, so the finished database takes its final name only now.
    QFile::rename(building, path);
    std::fprintf(stderr, "Built in %.0f s\n", double(timer.elapsed()) / 1000);
}

} // namespace

// Returns the path without opening it, building the history first if the file is missing.
QString historyFile(qint64 itemCount)
{
    const QString path = historyPath(itemCount);
    if (!QFile::exists(path))
        buildHistory(path, itemCount);
    return path;
}

History &history(qint64 itemCount)
{
    // Entries live until the process exits; std::map keeps references to its values valid when
    // later sizes are inserted.
    static std::map<qint64, History> histories;
    auto found = histories.find(itemCount);
    if (found == histories.end()) {
        const QString path = historyPath(itemCount);
        if (!QFile::exists(path))
            buildHistory(path, itemCount);
        History opened;
        opened.pool = DatabasePool::open(path, AppDatabase::configuration());
        // Migrating on open also updates a history file that an earlier run built.
        AppDatabase::migrator().migrate(*opened.pool);
        opened.repository = ClipboardRepository::live(opened.pool);
        found = histories.emplace(itemCount, std::move(opened)).first;
    }
    return found->second;
}

} // namespace quorin::bench
