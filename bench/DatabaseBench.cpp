// Inserting 100,000 rows through the SQLite access layer and through the raw
// SQLite C API, in the same process, on the same kind of database: a file in
// write-ahead-log mode with synchronous=NORMAL, all rows in one transaction.
// Both start from the same Qt values (QString text, QByteArray bytes).

#include "Database/Connection.h"
#include "Database/DatabasePool.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <vector>

namespace {

// The number of rows inserted per iteration, in both benchmarks.
constexpr int rowCount = 100000;

// Run as one script per fresh database. Because of the hash index, every insert updates the index
// in both benchmarks.
constexpr const char *schema = R"(CREATE TABLE item (
    hash TEXT NOT NULL, kind TEXT NOT NULL, body TEXT, characters INTEGER NOT NULL, weight REAL, data BLOB NOT NULL);
CREATE INDEX item_hash ON item(hash))";
constexpr const char *insert =
    "INSERT INTO item (hash, kind, body, characters, weight, data) VALUES (?, ?, ?, ?, ?, ?)";

// Holds the row values, built once and shared by both benchmarks, so both paths insert identical
// data.
struct Rows {
    std::vector<QString> hashes;
    std::vector<QString> bodies;
    QString kind = QStringLiteral("text");
    QByteArray data = QByteArray(64, 'q');

    Rows()
    {
        hashes.reserve(rowCount);
        bodies.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            // The quint64 cast keeps the product from wrapping at 32 bits. Hashes are not all 64
            // characters: for i = 0, "0" repeated four times gives only "0000".
            hashes.push_back(QString::number(quint64(i) * 2654435761u, 16).repeated(4).left(64));
            bodies.push_back(QStringLiteral("Copied text number %1, long enough to look like a real clip.").arg(i));
        }
    }
};

// The function-local static is built on the first call. That call comes before the benchmark loop,
// so construction is never timed.
const Rows &rows()
{
    static const Rows instance;
    return instance;
}

// Each iteration makes a new database in a fresh folder and creates the schema with timing paused.
// Only the single write call holding all 100,000 inserts is timed.
void layerInsert(benchmark::State &state)
{
    const Rows &data = rows();
    for (auto _ : state) {
        state.PauseTiming();
        // The folder lives until the end of the iteration. The pool is reset before that, so the
        // database is closed before the folder is removed.
        QTemporaryDir folder;
        auto pool = quorin::DatabasePool::open(folder.filePath(QStringLiteral("bench.sqlite")));
        pool->write([](quorin::Connection &db) { db.executeScript(schema); });
        state.ResumeTiming();

        pool->write([&](quorin::Connection &db) {
            for (int i = 0; i < rowCount; ++i)
                db.execute(insert, data.hashes[i], data.kind, data.bodies[i], i, i * 0.5, data.data);
        });

        state.PauseTiming();
        pool.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// SQLITE_DONE and SQLITE_ROW count as success because the results of sqlite3_step pass through
// here. Any other code ends the process with SQLite's message.
void check(int result, sqlite3 *db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        qFatal("%s", sqlite3_errmsg(db));
}

void rawInsert(benchmark::State &state)
{
    const Rows &data = rows();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        sqlite3 *db = nullptr;
        // NOMUTEX is used because only this thread touches the connection.
        check(sqlite3_open_v2(QFile::encodeName(folder.filePath(QStringLiteral("bench.sqlite"))).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
              db);
        // foreign_keys is switched on even though the item table declares no foreign keys.
        check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON",
                           nullptr, nullptr, nullptr),
              db);
        check(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), db);
        state.ResumeTiming();

        // BEGIN IMMEDIATE takes the write lock up front. Every row then goes into this one
        // transaction, which ends at COMMIT.
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *statement = nullptr;
        // The statement is prepared once, inside the timed part, and reused for every row.
        // PERSISTENT marks it as long-lived.
        check(sqlite3_prepare_v3(db, insert, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), db);
        // kind is converted to UTF-8 once. hash and body are converted per row, so that conversion
        // is timed.
        const QByteArray kind = data.kind.toUtf8();
        for (int i = 0; i < rowCount; ++i) {
            const QByteArray hash = data.hashes[i].toUtf8();
            const QByteArray body = data.bodies[i].toUtf8();
            // SQLITE_STATIC makes SQLite use these buffers without copying them. hash and body
            // stay alive until sqlite3_step has run, because they leave scope only at the end of
            // the loop body.
            sqlite3_bind_text(statement, 1, hash.constData(), int(hash.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, kind.constData(), int(kind.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 3, body.constData(), int(body.size()), SQLITE_STATIC);
            sqlite3_bind_int64(statement, 4, i);
            sqlite3_bind_double(statement, 5, i * 0.5);
            sqlite3_bind_blob(statement, 6, data.data.constData(), int(data.data.size()), SQLITE_STATIC);
            check(sqlite3_step(statement), db);
            // Reset allows the statement to run again; every parameter is rebound on the next
            // pass.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

} // namespace

// MinTime(2.0) keeps each benchmark running for at least two seconds' worth of iterations. The
// Name calls group both results under Insert100k.
BENCHMARK(rawInsert)->Name("Insert100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(layerInsert)->Name("Insert100k/layer")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
