// The sync layer: the back-fill and first send of a history, its fetch and
// apply on a new computer, the merge of one record, the capture's cost on an
// ingest write, and a prune or clear of a large history with and without the
// capture, the fetch of a large clear made on another computer, the count of
// the records set aside in a large metadata table, the calls and memory of
// the send of a long copied file list, the memory of a fetched page of large
// bodies, a computer joining an account whose representations the server
// does not hold, the metadata a long list leaves on the computers that hold
// it (or held it) and what an exchange that brings nothing costs then, and a
// computer fetching back the long list it sent.
//
// The PostgreSQL cases run when the server's address is given:
//   bench_sync --sync-server='postgresql://role@/database?host=/run/...&port=5432'
// (the password, if any, from ~/.pgpass). They write into that account.

#include "FileLists.h"
#include "ResidentMemory.h"
#include "Sync/Metadata/FullScans.h"

#include "Core/ManualClock.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Sync/Exchange/SyncExchange.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Metadata/SyncStartupChecks.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/RecordMerge.h"
#include "Sync/Stores/ChangeToken.h"
#include "Sync/Stores/MemoryRecordStore.h"
#include "Sync/Stores/Postgres/PostgresRecordStore.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace quorin;

namespace {

constexpr int historyItems = 10'000;
constexpr int historyImages = 1'000;
constexpr qsizetype imageBytes = 200 * 1024;

std::optional<SyncConnectionParameters> &postgresServer()
{
    static std::optional<SyncConnectionParameters> parameters;
    return parameters;
}

// A history file of its own in a temporary folder.
struct History {
    History()
        : database(DatabasePool::open(folder.filePath(QStringLiteral("Quorin.sqlite")), AppDatabase::configuration()))
        , repository(ClipboardRepository::live(database))
    {
        AppDatabase::migrator().migrate(*database);
    }

    void installCapture()
    {
        SyncStartupChecks::run(*database, SyncCapture::install(*database, clock).previousEndWasClean);
    }

    QTemporaryDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<DatabaseWriter> database;
    ClipboardRepository repository;
};

// A computer with a history of its own (on a file), its capture installed,
// and an open exchange with `server`.
struct Computer {
    explicit Computer(const std::shared_ptr<MemoryRecordServer> &server)
        : store(server)
        , exchange(history.database, store)
    {
        history.installCapture();
        store.open();
        exchange.checkAccountAndZone();
    }

    History history;
    MemoryRecordStore store;
    SyncExchange exchange;
};

ClassifiedContent text(int index)
{
    return *classify({{QString(PasteboardTypeID::plainText),
                       QStringLiteral("Copied text number %1 with a few words around it").arg(index).toUtf8()}});
}

ClassifiedContent image(std::mt19937_64 &random)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.resize(imageBytes);
    for (qsizetype i = 8; i < bytes.size(); ++i)
        bytes[i] = char(random() & 0xff);
    return *classify({{QString(PasteboardTypeID::png), bytes}});
}

// `items` items, every tenth an image while `images` last; `old` of them
// last copied 40 days before the clock's date.
void fill(History &history, int items, int images, int old = 0)
{
    std::mt19937_64 random(11);
    const QDateTime now = history.clock->now();
    for (int i = 0; i < items; ++i) {
        const bool isImage = i % (items / std::max(images, 1)) == 0 && images-- > 0;
        history.repository.upsertByHash(isImage ? image(random) : text(i), std::nullopt,
                                        i < old ? now.addDays(-40) : now);
    }
}

std::unique_ptr<RecordStore> makeStore(const std::shared_ptr<MemoryRecordServer> &server)
{
    if (!server)
        return std::make_unique<PostgresRecordStore>(*postgresServer());
    return std::make_unique<MemoryRecordStore>(server);
}

// One server holding a sent history, for the fetch benchmark.
std::shared_ptr<MemoryRecordServer> &sentServer()
{
    static std::shared_ptr<MemoryRecordServer> server;
    return server;
}

// Argument 0: the memory store; 1: PostgreSQL.
void BM_BackfillAndFirstSend(benchmark::State &state)
{
    if (state.range(0) == 1 && !postgresServer()) {
        state.SkipWithError("no --sync-server given");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        History history;
        fill(history, historyItems, historyImages);
        const auto server = state.range(0) == 0 ? std::make_shared<MemoryRecordServer>() : nullptr;
        const std::unique_ptr<RecordStore> store = makeStore(server);
        state.ResumeTiming();

        history.installCapture();
        store->open();
        SyncExchange exchange(history.database, *store);
        exchange.checkAccountAndZone();
        exchange.sendAll();

        state.PauseTiming();
        if (server)
            sentServer() = server;
        state.ResumeTiming();
    }
    state.counters["items"] = historyItems;
}

void BM_FetchAndApply(benchmark::State &state)
{
    if (state.range(0) == 1 && !postgresServer()) {
        state.SkipWithError("no --sync-server given");
        return;
    }
    if (state.range(0) == 0 && !sentServer()) {
        state.SkipWithError("runs after BM_BackfillAndFirstSend/0");
        return;
    }
    qint64 fetched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        History history;
        history.installCapture();
        const std::unique_ptr<RecordStore> store = makeStore(state.range(0) == 0 ? sentServer() : nullptr);
        state.ResumeTiming();

        store->open();
        SyncExchange exchange(history.database, *store);
        exchange.checkAccountAndZone();
        exchange.fetchAll();

        state.PauseTiming();
        fetched = history.repository.recentItems(-1).size();
        state.ResumeTiming();
    }
    state.counters["items"] = double(fetched);
}

void BM_MergeOneRecord(benchmark::State &state)
{
    const SyncTable &items = *SyncTable::forRecordType(QStringLiteral("clipboardItems"));
    History history;
    history.installCapture();
    const auto id = history.repository.upsertByHash(text(1), std::nullopt, history.clock->now());
    const QString name = SyncRecord::recordName(id.rawIdentifier(), QStringLiteral("clipboardItems"));
    const auto [local, known] = history.database->write([&](Connection &c) {
        const RecordMetadata metadata = *SyncMetadata::record(c, name);
        const LocalRow row = *SyncRows::read(c, items, metadata.pk, std::nullopt);
        SyncRecord record;
        record.type = QStringLiteral("clipboardItems");
        record.name = name;
        record.changeTag = 1;
        for (const SyncColumn &column : items.columns())
            setColumn(record, QString(column.name), row.value(QString(column.name)), metadata.modifiedAt);
        return std::pair(row, record);
    });
    SyncRecord incoming = known;
    incoming.changeTag = 2;
    setColumn(incoming, QStringLiteral("name"), SyncValue::text(QStringLiteral("renamed elsewhere")),
              known.recordTime() + 1000);
    for (auto _ : state) {
        MergeOutcome outcome =
            mergeIncomingRecord(items, incoming, known, local, known.recordTime(), {known.recordTime(), {}});
        benchmark::DoNotOptimize(outcome.columnsToWrite.data());
    }
}

// Argument: 0 without the capture, 1 with it.
void BM_IngestWrite(benchmark::State &state)
{
    History history;
    if (state.range(0) == 1)
        history.installCapture();
    int next = 0;
    QList<ClassifiedContent> captures;
    for (int i = 0; i < 4000; ++i)
        captures << text(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            history.repository.upsertByHash(captures[next++ % captures.size()], std::nullopt, history.clock->now()));
}

// A history of 100,000 items of which 90,000 are older than a month.
// Argument: 0 without the capture, 1 with it.
void removeMostOfALargeHistory(benchmark::State &state, bool clear)
{
    for (auto _ : state) {
        state.PauseTiming();
        History history;
        if (state.range(0) == 1)
            history.installCapture();
        fill(history, 100'000, 0, 90'000);
        state.ResumeTiming();
        if (clear)
            history.repository.clearHistory(false);
        else
            benchmark::DoNotOptimize(history.repository.prune(HistoryCapacity::month, history.clock->now()));
        state.PauseTiming();
        history.database.reset();
        state.ResumeTiming();
    }
}

void BM_PruneLargeHistory(benchmark::State &state)
{
    removeMostOfALargeHistory(state, false);
}

void BM_ClearLargeHistory(benchmark::State &state)
{
    removeMostOfALargeHistory(state, true);
}

// Computer B fetches a clear of 10,000 items that computer A made without
// having fetched B's pins. Argument: how many of the items B has pinned (they
// stay, and are queued to go again whole). Beside the time of B's fetch: the
// time A took to send the clear, and the items left on B without content.
void BM_ApplyClearMadeElsewhere(benchmark::State &state)
{
    const int pinned = int(state.range(0));
    qint64 left = 0;
    qint64 empty = 0;
    qint64 sendMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto server = std::make_shared<MemoryRecordServer>();
        Computer computerA(server);
        Computer computerB(server);
        History &a = computerA.history;
        History &b = computerB.history;
        SyncExchange &exchangeA = computerA.exchange;
        SyncExchange &exchangeB = computerB.exchange;
        fill(a, historyItems, 0);
        exchangeA.sendAll();
        exchangeB.fetchAll();
        if (pinned > 0) {
            const Pinboard board = b.repository.createPinboard(QStringLiteral("Kept"), QStringLiteral("#FF3B30"));
            for (const ClipboardItem &item : b.repository.recentItems(pinned))
                b.repository.addToPinboard(item.id(), board.id());
            exchangeB.sendAll();
        }
        a.repository.clearHistory(true);
        QElapsedTimer sending;
        sending.start();
        exchangeA.sendAll();
        sendMilliseconds = sending.elapsed();
        state.ResumeTiming();

        exchangeB.fetchAll();

        state.PauseTiming();
        const QList<ClipboardItem> kept = b.repository.recentItems(-1);
        left = kept.size();
        empty = std::count_if(kept.cbegin(), kept.cend(), [&](const ClipboardItem &item) {
            return b.repository.representations(item.id()).isEmpty();
        });
        state.ResumeTiming();
    }
    state.counters["deleted"] = double(historyItems);
    state.counters["left"] = double(left);
    state.counters["leftEmpty"] = double(empty);
    state.counters["clearSentMs"] = double(sendMilliseconds);
}

// A computer joins an account of `items` text items whose representations
// the server does not hold (each item waits for its content). The time is
// the processor time of the join; beside it, that of a later fetch that
// brings one unrelated change, and the items still waiting.
void BM_JoinWithWithheldRepresentations(benchmark::State &state)
{
    const auto server = std::make_shared<MemoryRecordServer>();
    Computer a(server);
    Computer b(server);
    Computer c(server); // the computer that makes the later change
    fill(a.history, int(state.range(0)), 0);
    a.exchange.sendAll();
    for (const SyncRecord &record : server->liveRecords()) {
        if (record.type == QLatin1StringView("itemRepresentations"))
            server->eraseRecord(record.name);
    }

    for (auto _ : state)
        b.exchange.fetchAll();

    c.history.repository.upsertByHash(text(-1), std::nullopt, c.history.clock->now());
    c.exchange.sendAll();
    const std::clock_t before = std::clock();
    b.exchange.fetchAll();
    state.counters["laterFetchCpuMs"] = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    state.counters["items"] = double(state.range(0));
    state.counters["waiting"] = double(b.history.database->write(SyncCapture::writeTag(), [](Connection &connection) {
        return connection.query(R"(SELECT count(*) FROM "sync_parked")")
            .first([](const Row &row) { return row.integer(0); })
            .value_or(-1);
    }));
}

// The count of the records set aside, which every completed exchange takes
// inside a write of the history, over a metadata table of 250,000 records
// with 400-byte server copies, ten of them set aside.
void BM_SetAsideCount(benchmark::State &state)
{
    constexpr qint64 records = 250'000;
    History history;
    history.installCapture();
    MemoryRecordStore store(std::make_shared<MemoryRecordServer>());
    SyncExchange exchange(history.database, store);
    history.database->write(SyncCapture::writeTag(), [&](Connection &connection) {
        connection.execute(R"(WITH RECURSIVE n("i") AS (SELECT 1 UNION ALL SELECT "i" + 1 FROM n WHERE "i" < ?)
INSERT INTO "sync_records" ("name", "pk", "type", "zone", "owner", "knownBody", "modifiedAt", "state", "setAside")
SELECT printf('%08d:clipboardItems', "i"), printf('%08d', "i"), 'clipboardItems', 'zone', 'owner', randomblob(400),
  "i", 'live', "i" % ? = 0 FROM n)",
                           records, records / 10);
    });
    qint64 counted = 0;
    for (auto _ : state)
        counted = exchange.setAsideCount();
    state.counters["records"] = double(records);
    state.counters["setAside"] = double(counted);
}

// Counts the records of each modify call of the store `Base`.
template<typename Base>
class CountingStore : public Base {
public:
    using Base::Base;
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override
    {
        calls.append(saves.size() + deletions.size());
        return Base::modify(saves, deletions);
    }
    QList<qsizetype> calls;
};

// One copied list of `files` files sent from a history on a file: the
// modify calls it takes, the records of the largest, and the peak resident
// memory of the send above what was resident before it (with the memory
// store, the server's copies are among it). Arguments: the files; 0 for the
// memory store, 1 for PostgreSQL.
void BM_SendCopiedFileList(benchmark::State &state)
{
    if (state.range(1) == 1 && !postgresServer()) {
        state.SkipWithError("no --sync-server given");
        return;
    }
    qint64 peak = 0;
    qsizetype largest = 0;
    qsizetype calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        History history;
        history.installCapture();
        {
            // One representation per file, as the clipboard reader makes them.
            QList<RawRepresentation> files;
            for (qint64 i = 0; i < state.range(0); ++i)
                files.append({QString(PasteboardTypeID::fileURL),
                              "file:///home/someone/Documents/project/report-" + QByteArray::number(i).rightJustified(8, '0')
                                  + ".txt"});
            history.repository.upsertByHash(*classify(files), std::nullopt, history.clock->now());
        }
        std::unique_ptr<CountingStore<MemoryRecordStore>> memory;
        std::unique_ptr<CountingStore<PostgresRecordStore>> postgres;
        if (state.range(1) == 0)
            memory = std::make_unique<CountingStore<MemoryRecordStore>>(std::make_shared<MemoryRecordServer>());
        else
            postgres = std::make_unique<CountingStore<PostgresRecordStore>>(*postgresServer());
        RecordStore &store = memory ? static_cast<RecordStore &>(*memory) : *postgres;
        store.open();
        SyncExchange exchange(history.database, store);
        exchange.checkAccountAndZone();
        const qint64 before = bench::residentBytes("VmRSS:");
        bench::resetPeakResident();
        state.ResumeTiming();

        exchange.sendAll();

        state.PauseTiming();
        peak = bench::residentBytes("VmHWM:") - before;
        const QList<qsizetype> &sizes = memory ? memory->calls : postgres->calls;
        largest = *std::max_element(sizes.cbegin(), sizes.cend());
        calls = sizes.size();
        state.ResumeTiming();
    }
    state.counters["files"] = double(state.range(0));
    state.counters["calls"] = double(calls);
    state.counters["largest_call_records"] = double(largest);
    state.counters["peak_over_before_MiB"] = double(peak) / (1 << 20);
}

// Another machine wrote 200 records whose bodies are each just under the
// 4 MiB a decoder reads; a computer fetches one page of them. Reports the
// page's records and the peak resident memory of the fetch above what was
// resident before it (the memory server's own copies included there).
// Argument 0: the memory store; 1: PostgreSQL.
void BM_FetchPageOfLargeBodies(benchmark::State &state)
{
    constexpr int records = 200;
    constexpr qsizetype bodySize = 4'194'300;
    if (state.range(0) == 1 && !postgresServer()) {
        state.SkipWithError("no --sync-server given");
        return;
    }
    qint64 peak = 0;
    qint64 fetched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto server = state.range(0) == 0 ? std::make_shared<MemoryRecordServer>() : nullptr;
        {
            const std::unique_ptr<RecordStore> writer = makeStore(server);
            writer->open();
            writer->ensureZone();
            SyncRecord record;
            record.type = QStringLiteral("clipboardItems");
            record.values.insert(QStringLiteral("name"), SyncValue::text(QString()));
            record.raiseRecordTime(1);
            const qsizetype overhead = RecordCodec::encodeBody(record).size() + 8;
            QList<SyncRecord> batch;
            for (int i = 0; i < records; ++i) {
                record.name = SyncRecord::recordName(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
                                                     record.type);
                QString name(bodySize - overhead, QChar(u'a' + i % 26));
                record.values.insert(QStringLiteral("name"), SyncValue::text(name));
                const qsizetype size = RecordCodec::encodeBody(record).size();
                name.chop(size - bodySize);
                record.values.insert(QStringLiteral("name"), SyncValue::text(name));
                batch.append(record);
                if (batch.size() == 4 || i == records - 1) {
                    writer->modify(batch, {});
                    batch.clear();
                }
            }
        }
        History history;
        history.installCapture();
        const std::unique_ptr<RecordStore> store = makeStore(server);
        store->open();
        SyncExchange exchange(history.database, *store);
        exchange.checkAccountAndZone();
        const qint64 before = bench::residentBytes("VmRSS:");
        bench::resetPeakResident();
        const qint64 pending = exchange.pendingCount();
        state.ResumeTiming();

        exchange.fetchPage();

        state.PauseTiming();
        peak = bench::residentBytes("VmHWM:") - before;
        // The zone's tags start at 1: the token's last tag is the page's size.
        fetched = history.database->write(SyncCapture::writeTag(), [](Connection &connection) {
            const std::optional<ChangeToken> token =
                ChangeToken::parse(SyncMetadata::state(connection, SyncMetadata::changeTokenKey).value_or(QString()));
            return token ? token->lastTag : 0;
        });
        benchmark::DoNotOptimize(pending);
        state.ResumeTiming();
    }
    state.counters["page_records"] = double(fetched);
    state.counters["peak_over_before_MiB"] = double(peak) / (1 << 20);
}

// The size of a file on disk, 0 when missing.
qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size();
}

// The metadata file beside `history` and its log, in bytes.
std::pair<qint64, qint64> metadataBytes(const History &history)
{
    const QString path = SyncMetadata::pathFor(history.database->path());
    return {fileBytes(path), fileBytes(path + QStringLiteral("-wal"))};
}

// The number `sql` counts, read on the history's writer (with its metadata).
qint64 countOf(DatabaseWriter &database, const char *sql)
{
    return database.write(SyncCapture::writeTag(), [&](Connection &c) {
        return c.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(0);
    });
}

// What each table and index of the metadata holds, in bytes, on stderr.
void printMetadataSpace(const char *computer, DatabaseWriter &database)
{
    database.write(SyncCapture::writeTag(), [&](Connection &c) {
        for (const Row &row : c.query(R"(SELECT name, count(*), sum(pgsize), sum(payload), sum(unused)
FROM dbstat('quorin_sync') GROUP BY name ORDER BY sum(pgsize) DESC)"))
            fprintf(stderr, "%s metadata %-36s %8lld pages %9.1f MB (payload %9.1f MB, unused %7.1f MB)\n", computer,
                    qPrintable(row.text(0)), row.integer(1), double(row.integer(2)) / 1e6,
                    double(row.integer(3)) / 1e6, double(row.integer(4)) / 1e6);
        {
            QStringList columns;
            for (const Row &row : c.query(R"(SELECT name FROM pragma_table_info('sync_records', 'quorin_sync'))"))
                columns << row.text(0);
            QStringList averages;
            for (const QString &column : std::as_const(columns))
                averages << QStringLiteral("avg(coalesce(length(\"%1\"), 0))").arg(column);
            const std::string sql = QStringLiteral("SELECT %1 FROM \"sync_records\" WHERE \"type\" = 'itemRepresentations'")
                                        .arg(averages.join(u',')).toStdString();
            for (const Row &row : c.query(std::string_view(sql))) {
                for (qsizetype i = 0; i < columns.size(); ++i)
                    fprintf(stderr, "%s sync_records.%s: %.1f bytes\n", computer, qPrintable(columns[i]), row.real(int(i)));
            }
        }
        for (const char *pragma :
             {"PRAGMA quorin_sync.freelist_count", "PRAGMA quorin_sync.page_count", "PRAGMA quorin_sync.auto_vacuum"})
            fprintf(stderr, "%s %s = %lld\n", computer, pragma,
                    c.query(pragma).first([](const Row &r) { return r.integer(0); }).value_or(-1));
    });
}

// A copied list of `files` files, as a file manager copies it, stored and
// sent from a history on a file (the memory store): the send's time and the
// sender's metadata then.
struct SentList {
    explicit SentList(qint64 files)
        : store(server)
        , exchange(history.database, store)
    {
        history.installCapture();
        {
            std::optional<RawCapture> copied = bench::copiedFiles(bench::uriList(files, 1));
            history.repository.upsertByHash(*classify(copied->representations), std::nullopt, history.clock->now());
        }
        store.open();
        exchange.checkAccountAndZone();
        QElapsedTimer timer;
        timer.start();
        exchange.sendAll();
        sendSeconds = double(timer.nsecsElapsed()) / 1e9;
    }

    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    History history;
    MemoryRecordStore store;
    SyncExchange exchange;
    double sendSeconds = 0;
};

// A copied list of `files` files held on two computers: one copies and sends
// it, the other fetches it whole (histories on files, the memory store).
// Reports the metadata's size on each (file and log) beside the history's,
// with what each table and index holds on stderr, and what an exchange that
// brings nothing costs the receiver then: its time (the median of 5) and
// SQLite's steps. Run by hand:
// `build/bench/bench_sync --benchmark_filter=BM_HeldFileList/300000`.
void BM_HeldFileList(benchmark::State &state)
{
    const qint64 files = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        SentList sent(files);
        state.counters["send_s"] = sent.sendSeconds;
        const auto [sentFile, sentLog] = metadataBytes(sent.history);
        state.counters["sender_metadata_MB"] = double(sentFile) / 1e6;
        state.counters["sender_metadata_log_MB"] = double(sentLog) / 1e6;
        state.counters["sender_history_MB"] = double(fileBytes(sent.history.database->path())) / 1e6;
        printMetadataSpace("sender", *sent.history.database);

        Computer other(sent.server);
        History &receiving = other.history;
        SyncExchange &receiver = other.exchange;
        QElapsedTimer timer;
        timer.start();
        receiver.fetchAll();
        state.counters["receive_s"] = double(timer.nsecsElapsed()) / 1e9;
        if (countOf(*receiving.database, R"(SELECT count(*) FROM "main"."itemRepresentations")") != files)
            state.SkipWithError("the list did not arrive whole");

        QList<double> times;
        qint64 steps = 0;
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            steps = testing::databaseStepsOf(*receiving.database, [&] {
                receiver.sendAll();
                receiver.fetchAll();
            });
            times << double(timer.nsecsElapsed()) / 1e6;
        }
        std::sort(times.begin(), times.end());
        state.counters["idle_exchange_ms"] = times[2];
        state.counters["idle_exchange_steps"] = double(steps);
        const auto [file, log] = metadataBytes(receiving);
        state.counters["receiver_metadata_MB"] = double(file) / 1e6;
        state.counters["receiver_metadata_log_MB"] = double(log) / 1e6;
        const QString path = receiving.database->path();
        state.counters["receiver_history_MB"] =
            double(fileBytes(path) + fileBytes(path + QStringLiteral("-wal"))) / 1e6;
        printMetadataSpace("receiver", *receiving.database);
        state.ResumeTiming();
    }
    state.counters["files"] = double(files);
}

// A copied list of `files` files, held on two computers, deleted on the one
// that copied it: the metadata each keeps once the deletion went and came
// (file and log), beside the history's.
void BM_DeletedFileList(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SentList sent(state.range(0));
        Computer other(sent.server);
        History &receiving = other.history;
        SyncExchange &receiver = other.exchange;
        receiver.fetchAll();
        const ID<ClipboardItem> list = sent.history.repository.recentItems(1).front().id();
        sent.history.repository.deleteItem(list);
        sent.exchange.sendAll();
        receiver.fetchAll();
        sent.exchange.fetchAll();
        for (const auto &[computer, history] :
             {std::pair{"sender", &sent.history}, std::pair{"receiver", &receiving}}) {
            const auto [file, log] = metadataBytes(*history);
            state.counters[std::string(computer) + "_metadata_MB"] = double(file) / 1e6;
            state.counters[std::string(computer) + "_metadata_log_MB"] = double(log) / 1e6;
            printMetadataSpace(computer, *history->database);
            state.counters[std::string(computer) + "_records"] =
                double(countOf(*history->database, R"(SELECT count(*) FROM "sync_records")"));
        }
        state.ResumeTiming();
    }
    state.counters["files"] = double(state.range(0));
}

// A computer that sent a copied list of `files` files fetches its own
// records back, as after a restart before its next fetch: the time that
// takes (the list's send not counted).
void BM_FetchBackSentList(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SentList sent(state.range(0));
        state.ResumeTiming();
        sent.exchange.fetchAll();
    }
    state.counters["records"] = double(state.range(0) + 1);
}

} // namespace

BENCHMARK(BM_BackfillAndFirstSend)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchAndApply)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOneRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IngestWrite)->Arg(0)->Arg(1)->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PruneLargeHistory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearLargeHistory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyClearMadeElsewhere)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAsideCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendCopiedFileList)
    ->ArgsProduct({{20'000, 100'000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageOfLargeBodies)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinWithWithheldRepresentations)
    ->Arg(20'000)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldFileList)->Arg(5'000)->Arg(200'000)->Arg(300'000)->Arg(1'500'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DeletedFileList)->Arg(20'000)->Arg(300'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FetchBackSentList)->Arg(5'000)->Arg(55'000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QStringLiteral("--sync-server="))) {
            const SyncServerCheck check = checkSyncServerAddress(argument.section(u'=', 1));
            if (!check.accepted()) {
                fprintf(stderr, "%s\n", qPrintable(check.refusal));
                return 2;
            }
            postgresServer() = check.parameters;
            continue;
        }
        arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
