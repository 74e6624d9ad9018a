// Two Quorin processes syncing, encrypted, through a PostgreSQL server: the time B takes
// to receive a history of 10,000 items that A back-fills (from both
// starting to B holding them all); then the time from a copy on A (its owner
// ready) to its row on B, median and 95th percentile over 50 copies made one
// at a time, each once the one before is on B; then a burst of 1,000 copies
// on A, each made as soon as the one before is offered (A's monitor hears of
// each change at once, and a copy that comes before it has read the one
// before may replace it): the time from the first copy to the last one made
// (burst_copied_s), to the last one's row on B (burst_last_on_b_s) and to
// every copy A stored being on B (burst_all_on_b_s), with how many A stored
// (burst_stored); and each copy's lag, from its owner ready to its row on B,
// over the copies that reached B (burst_lag_median_ms, burst_lag_p95_ms,
// burst_lag_max_ms, with burst_lag_copies): B's history is read every 20 ms
// meanwhile, so a lag is up to 20 ms long.
//
//
// BM_HugeFileList: a file manager's copy of a list of files (--files=N,
// 1,500,000 by default) on A, both empty and syncing: the time from the copy
// to the item in A's history (list_stored_on_a_s), to the item and all its
// representations on B (list_whole_on_b_s), the peak resident memory of
// each program (peak_a_MiB, peak_b_MiB, from their VmHWM; peak_anon_a_MiB
// and peak_anon_b_MiB without the database files' maps) and how often B's
// history was seen holding the item with fewer representations than A's
// (list_seen_partial, read every 200 ms; B's writes go in transactions, so a
// read sees one state or the other).
//
// A runs on the display the benchmark runs on, B on one it starts itself.
// Give the address of an empty database, whose role the password in
// ~/.pgpass is for (it is copied into both computers' homes):
//   tests/support/x11-session build/bench/bench_sync_app
//       --sync-server='postgresql://role@%2Ftmp%2Fpg:5432/database'
// (one command line).

#include "App/SyncComputer.h"
#include "Database/DatabasePool.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

using namespace quorin;
using namespace quorin::testing;

namespace {

constexpr int historyItems = 10'000;
constexpr int copies = 50;
constexpr int burstCopies = 1000;

QString &serverAddress()
{
    static QString address;
    return address;
}

int &hugeListFiles()
{
    static int files = 1'500'000;
    return files;
}

// A's history before it starts: `historyItems` texts copied over the last
// day.
void fillHistory(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    const auto database = DatabasePool::open(path, AppDatabase::configuration());
    AppDatabase::migrator().migrate(*database);
    const ClipboardRepository repository = ClipboardRepository::live(database);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int index = 0; index < historyItems; ++index) {
        const ClassifiedContent content =
            *classify({{QString(PasteboardTypeID::plainText),
                        QStringLiteral("Back-filled text number %1 with a few words around it").arg(index).toUtf8()}});
        repository.upsertByHash(content, std::nullopt, now.addSecs(-(historyItems - index) * 8));
    }
}

using SteadyTime = std::chrono::steady_clock::time_point;

// When each copy of the burst ("burst N") was first seen in a history: a
// thread of its own reads the database every 20 ms (read-only, beside the
// writer) until it is stopped.
class BurstArrivals {
public:
    explicit BurstArrivals(const QString &path) : m_path(path.toStdString()), m_thread([this] { watch(); }) {}
    ~BurstArrivals() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Copy number -> when it was first seen.
    std::map<int, SteadyTime> arrivals() const
    {
        const std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    std::string error() const
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void watch()
    {
        sqlite3 *database = nullptr;
        if (sqlite3_open_v2(m_path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            fail(database ? sqlite3_errmsg(database) : "out of memory");
            sqlite3_close(database);
            return;
        }
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(database,
                               "SELECT substr(textContent, 7) FROM clipboardItems WHERE textContent LIKE 'burst %'", -1,
                               &statement, nullptr)
            != SQLITE_OK) {
            fail(sqlite3_errmsg(database));
            sqlite3_close(database);
            return;
        }
        while (!m_stop) {
            const SteadyTime now = std::chrono::steady_clock::now();
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                const int number = sqlite3_column_int(statement, 0);
                const std::lock_guard lock(m_mutex);
                m_arrivals.try_emplace(number, now);
            }
            if (step != SQLITE_DONE)
                fail(sqlite3_errmsg(database));
            sqlite3_reset(statement);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_finalize(statement);
        sqlite3_close(database);
    }
    void fail(const char *message)
    {
        const std::lock_guard lock(m_mutex);
        if (m_error.empty())
            m_error = message;
    }

    const std::string m_path;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    std::map<int, SteadyTime> m_arrivals;
    std::string m_error;
    std::thread m_thread; // last: it starts once the members above are made
};

// The text of this user's ~/.pgpass, which each computer gets.
QByteArray passwordsHere()
{
    QFile file(QDir::home().filePath(QStringLiteral(".pgpass")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// B's display, in `display`; none, and the benchmark skipped, when Xvfb did
// not start.
std::unique_ptr<HelperProcess> startSecondDisplay(benchmark::State &state, QString &display)
{
    std::unique_ptr<HelperProcess> server = startDisplay(display);
    if (!server)
        state.SkipWithError("Xvfb did not start");
    return server;
}

// Sync switched on for both, with one key: both have typed the passphrase,
// and the key is derived once, here.
void syncBoth(Computer &a, Computer &b)
{
    const RecordKey key =
        RecordKey::derive(QStringLiteral("bench passphrase"), RecordKey::randomSalt(), PassphraseLimits::moderate());
    for (Computer *computer : {&a, &b}) {
        computer->setSyncKey(key);
        computer->setPreference(QStringLiteral("quorinSyncServerURI"), serverAddress());
        computer->setPreference(QStringLiteral("quorinICloudSyncEnabled"), true);
    }
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(fraction * double(values.size()))));
}

void BM_TwoProcesses(benchmark::State &state)
{
    const QByteArray passwords = passwordsHere();
    QString secondDisplay;
    const std::unique_ptr<HelperProcess> secondServer = startSecondDisplay(state, secondDisplay);
    if (!secondServer)
        return;
    for (auto _ : state) {
        Computer a(qEnvironmentVariable("DISPLAY"), passwords);
        Computer b(secondDisplay, passwords);
        fillHistory(a.history());
        syncBoth(a, b);

        QElapsedTimer backfill;
        backfill.start();
        a.start();
        b.start();
        const bool received = waitUntil(
            [&] {
                return b.query(QStringLiteral("SELECT count(*) FROM clipboardItems")) == QString::number(historyItems);
            },
            std::chrono::minutes(30));
        state.counters["backfill_s"] = double(backfill.elapsed()) / 1000;
        if (!received) {
            state.SkipWithError(("B did not receive the history: " + b.log()).c_str());
            break;
        }

        std::vector<double> latencies;
        for (int index = 0; index < copies; ++index) {
            const QString text = QStringLiteral("latency %1").arg(index);
            const std::unique_ptr<HelperProcess> owner = copy({"--text", "UTF8_STRING", text});
            QElapsedTimer latency;
            latency.start();
            const QString sql =
                QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(text);
            if (!waitUntil([&] { return b.query(sql) == QLatin1StringView("1"); }, std::chrono::minutes(2))) {
                state.SkipWithError(("A copy did not reach B: " + a.log()).c_str());
                break;
            }
            latencies.push_back(double(latency.elapsed()));
        }
        if (!latencies.empty()) {
            state.counters["copy_to_row_median_ms"] = percentile(latencies, 0.5);
            state.counters["copy_to_row_p95_ms"] = percentile(latencies, 0.95);
        }

        BurstArrivals arrivals(b.history());
        std::vector<SteadyTime> made;
        QElapsedTimer burst;
        burst.start();
        std::unique_ptr<HelperProcess> owner;
        bool copied = true;
        for (int index = 0; index < burstCopies && copied; ++index) {
            auto next = std::make_unique<HelperProcess>(
                clipboardOwnerProgram(), QStringList{"--text", "UTF8_STRING", QStringLiteral("burst %1").arg(index)});
            copied = next->waitForLine(QStringLiteral("ready")).has_value();
            made.push_back(std::chrono::steady_clock::now());
            owner = std::move(next);
        }
        if (!copied) {
            state.SkipWithError("a clipboard owner of the burst did not start");
            break;
        }
        state.counters["burst_copied_s"] = double(burst.elapsed()) / 1000;
        const QString last =
            QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = 'burst %1'").arg(burstCopies - 1);
        if (!waitUntil([&] { return b.query(last) == QLatin1StringView("1"); }, std::chrono::minutes(10))) {
            state.SkipWithError(("The burst's last copy did not reach B: " + a.log()).c_str());
            break;
        }
        state.counters["burst_last_on_b_s"] = double(burst.elapsed()) / 1000;
        const QString stored = QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent LIKE 'burst %'");
        const QString storedOnA = a.query(stored);
        if (!waitUntil([&] { return b.query(stored) == storedOnA; }, std::chrono::minutes(10))) {
            state.SkipWithError(("Not every copy of the burst reached B: " + a.log()).c_str());
            break;
        }
        state.counters["burst_all_on_b_s"] = double(burst.elapsed()) / 1000;
        state.counters["burst_stored"] = storedOnA.toDouble();
        // One more read after the last row is there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        arrivals.stop();
        if (!arrivals.error().empty()) {
            state.SkipWithError(("B's history could not be read: " + arrivals.error()).c_str());
            break;
        }
        std::vector<double> lags;
        for (const auto &[number, seen] : arrivals.arrivals()) {
            if (number >= 0 && size_t(number) < made.size())
                lags.push_back(std::chrono::duration<double, std::milli>(seen - made[size_t(number)]).count());
        }
        if (!lags.empty()) {
            state.counters["burst_lag_median_ms"] = percentile(lags, 0.5);
            state.counters["burst_lag_p95_ms"] = percentile(lags, 0.95);
            state.counters["burst_lag_max_ms"] = *std::max_element(lags.begin(), lags.end());
        }
        state.counters["burst_lag_copies"] = double(lags.size());
        a.stop();
        b.stop();
    }
}

BENCHMARK(BM_TwoProcesses)->Iterations(1)->Unit(benchmark::kSecond);

// The value of `field` ("VmHWM:", "RssAnon:") in the status of process
// `pid`, in MiB; 0 when unknown.
double statusMiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

void BM_HugeFileList(benchmark::State &state)
{
    const QByteArray passwords = passwordsHere();
    QString secondDisplay;
    const std::unique_ptr<HelperProcess> secondServer = startSecondDisplay(state, secondDisplay);
    if (!secondServer)
        return;
    QTemporaryDir folder;
    const QString listPath = folder.filePath(QStringLiteral("list"));
    {
        QFile list(listPath);
        if (!list.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the list could not be written");
            return;
        }
        QByteArray text;
        for (int i = 0; i < hugeListFiles(); ++i)
            text += "file:///f/" + QByteArray::number(i).rightJustified(7, '0') + "\r\n";
        list.write(text);
    }
    for (auto _ : state) {
        Computer a(qEnvironmentVariable("DISPLAY"), passwords);
        Computer b(secondDisplay, passwords);
        syncBoth(a, b);
        a.start();
        b.start();
        // Both have set up sync: a first copy goes from one to the other.
        const std::unique_ptr<HelperProcess> first = copy({"--text", "UTF8_STRING", "first"});
        if (!waitUntil([&] { return b.query(QStringLiteral("SELECT count(*) FROM clipboardItems")) == "1"; },
                       std::chrono::minutes(5))) {
            state.SkipWithError(("The first copy did not reach B: " + a.log() + b.log()).c_str());
            break;
        }

        QElapsedTimer sinceCopy;
        sinceCopy.start();
        const std::unique_ptr<HelperProcess> owner =
            copy({"--file", "text/uri-list", listPath, "--incr", "--chunk", "4194304"});
        const QString listItem = QStringLiteral("(SELECT id FROM clipboardItems WHERE textContent IS NOT 'first')");
        const QString counts = QStringLiteral("SELECT (SELECT count(*) FROM clipboardItems WHERE id IN %1), "
                                              "(SELECT count(*) FROM itemRepresentations WHERE itemID IN %1)")
                                   .arg(listItem);
        // The kernel keeps the peak of the whole resident set only: that of
        // the heap alone, without the pages of the database files SQLite
        // maps, is sampled.
        double peakAnonA = 0;
        double peakAnonB = 0;
        const auto sample = [&] {
            peakAnonA = std::max(peakAnonA, statusMiB(a.processId(), "RssAnon:"));
            peakAnonB = std::max(peakAnonB, statusMiB(b.processId(), "RssAnon:"));
        };
        QString onA;
        if (!waitUntil(
                [&] {
                    sample();
                    onA = a.query(counts);
                    return onA.startsWith(QLatin1StringView("1|"));
                },
                std::chrono::minutes(30))) {
            state.SkipWithError(("A did not store the list: " + a.log()).c_str());
            break;
        }
        state.counters["list_stored_on_a_s"] = double(sinceCopy.elapsed()) / 1000;
        int partial = 0;
        const bool whole = waitUntil(
            [&] {
                sample();
                const QString onB = b.query(counts);
                if (onB == onA)
                    return true;
                if (onB.startsWith(QLatin1StringView("1|")))
                    ++partial;
                QTest::qWait(200);
                return false;
            },
            std::chrono::minutes(300));
        state.counters["list_whole_on_b_s"] = double(sinceCopy.elapsed()) / 1000;
        state.counters["list_seen_partial"] = partial;
        state.counters["list_representations"] = onA.section(u'|', 1).toDouble();
        sample();
        state.counters["peak_a_MiB"] = statusMiB(a.processId(), "VmHWM:");
        state.counters["peak_b_MiB"] = statusMiB(b.processId(), "VmHWM:");
        state.counters["peak_anon_a_MiB"] = peakAnonA;
        state.counters["peak_anon_b_MiB"] = peakAnonB;
        if (!whole) {
            state.SkipWithError(("B did not get the whole list: " + b.log()).c_str());
            break;
        }
        a.stop();
        b.stop();
    }
}

BENCHMARK(BM_HugeFileList)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QStringLiteral("--sync-server="))) {
            serverAddress() = argument.section(u'=', 1);
            continue;
        }
        if (argument.startsWith(QStringLiteral("--files="))) {
            hugeListFiles() = argument.section(u'=', 1).toInt();
            continue;
        }
        arguments.push_back(argv[i]);
    }
    if (!checkSyncServerAddress(serverAddress()).accepted()) {
        std::fprintf(stderr, "%s\n", qPrintable(checkSyncServerAddress(serverAddress()).refusal));
        return 2;
    }
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
