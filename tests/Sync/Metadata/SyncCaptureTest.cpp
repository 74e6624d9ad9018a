/*
 * Tests how sync's change capture reacts to writes on the history: which metadata state and queue
 * entry each write tag and operation leaves, how change times advance, and what the start-up
 * checks repair after a crash or while sync is off. A second group, on file histories in temporary
 * folders, covers installation: when the capture is installed, how a failure is logged or leaves
 * the history writable, and how metadata files migrated only partway are upgraded. Fixture tests
 * share one replica on a MemoryRecordServer. Several tests bring up a second replica on the same
 * server to see what was really sent. Reads go through the writer under SyncCapture's write tag,
 * where the metadata is attached.
 */
#include "FullScans.h"
#include "Sync/Exchange/SyncReplica.h"

#include "Core/Logging.h"
#include "Database/DatabaseMigrator.h"
#include "Dependencies/Dependencies.h"
#include "Sync/Metadata/SyncCaptureSession.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/SyncRows.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

// The tag the repository's pruning writes under. One case writes under it and throws, to check
// that a failed retention write does not change how the next program delete is captured.
const QString retention = ClipboardRepository::pruneWriteTag();

// A record's sync standing as the tests compare it: the metadata state as text and the kind of
// change queued for it, so a case fails on either half.
struct Observed {
    std::optional<QString> state;  // none: no metadata
    std::optional<QString> queued; // "save", "delete" or none
    friend bool operator==(const Observed &, const Observed &) = default;
};

void PrintTo(const Observed &observed, std::ostream *out)
{
    *out << observed.state.value_or(u"<none>"_qs).toStdString() << '/'
         << observed.queued.value_or(u"<none>"_qs).toStdString();
}

// Each test gets a fresh server and a replica whose clock stands 1000 ns apart. The replica's
// constructor installs the capture, so every repository write in a test is captured from its first
// line.
class SyncCaptureTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();
    std::unique_ptr<SyncReplica> replica =
        std::make_unique<SyncReplica>(std::make_shared<MemoryRecordStore>(server), 1000ns);

    // Reads the record's metadata and then scans the whole pending queue. The loop does not stop
    // at a match, so if a name were queued twice the last entry's kind would win. A record with no
    // metadata shows state none, whatever is queued.
    Observed observe(const QString &name)
    {
        const std::optional<RecordMetadata> metadata = replica->metadata(name);
        std::optional<QString> queued;
        for (const PendingChange &change : replica->pending()) {
            if (change.name == name)
                queued = change.kind == PendingChange::Kind::save ? u"save"_qs : u"delete"_qs;
        }
        return {metadata ? std::optional(SyncMetadata::stateText(metadata->state)) : std::nullopt, queued};
    }

    // As if the server had the record: a known copy, and nothing queued.
    void markSent(const QString &name)
    {
        // A non-null change tag stands for a known server copy. Dequeuing drops the save the
        // insert queued, so the next write's effect on the queue shows on its own.
        replica->inspect([&](Connection &c) {
            c.execute(R"(UPDATE "sync_records" SET "changeTag" = 1 WHERE "name" = ?)", name);
            SyncMetadata::dequeue(c, name);
        });
    }

    // Empties the whole queue before each case, so a case sees only what its own run queued;
    // metadata rows left by earlier cases stay.
    void forgetQueue()
    {
        replica->inspect([](Connection &c) { c.execute(R"(DELETE FROM "sync_pending")"); });
    }

    // Writes under an explicit tag instead of the repository's, to see how the capture treats
    // writes made by the sync layer itself or by retention.
    void writeTagged(const QString &tag, const char *sql, const QString &argument)
    {
        replica->database->write(tag, [&](Connection &c) { c.execute(sql, argument); });
    }
};

// Table-driven: each case runs its writes and returns the record names to check with their
// expected standing, so one test covers every tag and operation.
TEST_F(SyncCaptureTest, EachWriteTagAndOperationLeavesItsStateAndQueue)
{
    const ClipboardRepository &repository = replica->repository;
    // Items are dated 72 hours back, so the prune case's one-day capacity removes them; the lambda
    // returns the id with its record name.
    const auto newItem = [&](const QString &text) {
        const auto id = repository.upsertByHash(textContent(text), std::nullopt, replica->now().addSecs(-72 * 3600));
        return std::pair(id, itemName(id));
    };
    // Names the record of the item's first representation, through which the cascades of deletes
    // and prunes are checked.
    const auto representationOf = [&](const ID<ClipboardItem> &id) {
        return SyncRecord::recordName(repository.representations(id).front().id().rawIdentifier(),
                                      u"itemRepresentations"_qs);
    };
    // A program write leaves a record live with a save queued.
    const Observed liveSaved{u"live"_qs, u"save"_qs};
    // A program delete marks it deleted and queues a delete, so the server copy goes too.
    const Observed deletedQueued{u"deleted"_qs, u"delete"_qs};
    // A prune marks the record pruned and queues nothing, so the server keeps its copy.
    const Observed prunedQuiet{u"pruned"_qs, std::nullopt};
    // After markSent, this shows that a write was not captured: still live, nothing queued.
    const Observed untouched{u"live"_qs, std::nullopt};

    struct Case {
        const char *name;
        std::function<std::vector<std::pair<QString, Observed>>()> run;
    };
    const Case cases[] = {
        {"insert by the program", [&] { return std::vector{std::pair(newItem(u"a"_qs).second, liveSaved)}; }},
        {"insert by the layer",
         [&] {
             // A fixed key used only as an identifier. Observed{} expects no metadata and no
             // queue: the layer's own insert is not captured at all.
             const QString pk = u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_qs;
             writeTagged(
                 SyncCapture::writeTag(),
                 R"(INSERT INTO "pinboards" ("id", "name", "colorHex", "position") VALUES (?, 'x', '#FFFFFF', 0))", pk);
             return std::vector{std::pair(pinboardName(*ID<Pinboard>::fromRawIdentifier(pk)), Observed{})};
         }},
        {"update by the program",
         [&] {
             // markSent first, so the queued save can only come from the rename.
             const auto [id, name] = newItem(u"b"_qs);
             markSent(name);
             repository.renameItem(id, u"renamed"_qs);
             return std::vector{std::pair(name, liveSaved)};
         }},
        {"update by the layer",
         [&] {
             const auto [id, name] = newItem(u"c"_qs);
             markSent(name);
             // The same kind of column change as the rename above, but under the layer's tag, so
             // the record stays as sent.
             writeTagged(SyncCapture::writeTag(), R"(UPDATE "clipboardItems" SET "name" = 'x' WHERE "id" = ?)",
                         id.rawIdentifier());
             return std::vector{std::pair(name, untouched)};
         }},
        {"delete by the program, with its cascade",
         [&] {
             // The item's delete cascades to its representation; both are expected deleted with
             // deletes queued.
             const auto [id, name] = newItem(u"d"_qs);
             const QString representation = representationOf(id);
             markSent(name);
             markSent(representation);
             repository.deleteItem(id);
             return std::vector{std::pair(name, deletedQueued), std::pair(representation, deletedQueued)};
         }},
        {"prune, with its cascade",
         [&] {
             const auto [id, name] = newItem(u"e"_qs);
             const QString representation = representationOf(id);
             markSent(name);
             markSent(representation);
             // With a one-day capacity the 72-hour-old item goes, taking its representation with
             // it; both become pruned with nothing queued.
             repository.prune(HistoryCapacity::day, replica->now());
             return std::vector{std::pair(name, prunedQuiet), std::pair(representation, prunedQuiet)};
         }},
        {"clear",
         [&] {
             const auto [id, name] = newItem(u"f"_qs);
             markSent(name);
             // Clearing history counts as a program delete: the record is deleted and its deletion
             // queued.
             repository.clearHistory(false);
             return std::vector{std::pair(name, deletedQueued)};
         }},
        {"delete by the layer: what is still live goes on the server too",
         [&] {
             // The layer's delete leaves the item as the layer marked it, with nothing queued. Its
             // representation, removed by the cascade while its metadata was still live, is queued
             // for deletion.
             const auto [id, name] = newItem(u"g"_qs);
             const QString representation = representationOf(id);
             markSent(name);
             markSent(representation);
             // The layer marks what it deletes itself first.
             replica->inspect([&](Connection &c) {
                 c.execute(R"(UPDATE "sync_records" SET "state" = 'deleted' WHERE "name" = ?)", name);
             });
             writeTagged(SyncCapture::writeTag(), R"(DELETE FROM "clipboardItems" WHERE "id" = ?)", id.rawIdentifier());
             return std::vector{std::pair(name, Observed{u"deleted"_qs, std::nullopt}),
                                std::pair(representation, deletedQueued)};
         }},
        {"a new primary key",
         [&] {
             const auto [id, name] = newItem(u"h"_qs);
             markSent(name);
             const QString key = u"7ba7b810-9dad-11d1-80b4-00c04fd430c8"_qs;
             // An untagged write, so it counts as the program's. Deferred foreign keys let the id
             // change while representations still point at the old id, until commit; deleting them
             // in the same transaction lets the commit pass.
             replica->database->write([&](Connection &c) {
                 c.execute("PRAGMA defer_foreign_keys = ON");
                 c.execute(R"(UPDATE "clipboardItems" SET "id" = ? WHERE "id" = ?)", key, id.rawIdentifier());
                 c.execute(R"(DELETE FROM "itemRepresentations" WHERE "itemID" = ?)", id.rawIdentifier());
             });
             // A key change is captured as a deletion of the old name and a new live record, with
             // a save, under the new key.
             return std::vector{std::pair(name, deletedQueued),
                                std::pair(SyncRecord::recordName(key, u"clipboardItems"_qs), liveSaved)};
         }},
        {"a program delete after a retention write that threw",
         [&] {
             // The retention write throws, so its transaction is undone. The delete that follows
             // must still be captured as a program delete.
             const auto [id, name] = newItem(u"i"_qs);
             markSent(name);
             struct Failure {};
             EXPECT_THROW(replica->database->write(retention, [](Connection &) { throw Failure(); }), Failure);
             repository.deleteItem(id);
             return std::vector{std::pair(name, deletedQueued)};
         }},
    };
    // Each case runs on an empty queue. SCOPED_TRACE names the failing case, and each check
    // streams its record name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        forgetQueue();
        for (const auto &[name, expected] : c.run())
            EXPECT_EQ(observe(name), expected) << name.toStdString();
    }
}

// Change times come from the clock but must still rise when it stands still, and must keep this
// replica's remainder modulo the step.
TEST_F(SyncCaptureTest, AChangeRaisesTheTimeEvenWhenTheClockStandsStill)
{
    // Every change time is one of this computer's: the same remainder, at
    // most one step after the clock.
    constexpr qint64 step = 65536;
    // The first change time lies in [clock, clock + step): it starts from the clock.
    const auto id = replica->repository.upsertByHash(textContent(u"a"_qs), std::nullopt, replica->now());
    const qint64 first = replica->metadata(itemName(id))->modifiedAt;
    EXPECT_GE(first, replica->clock->nanosecondsSinceEpoch());
    EXPECT_LT(first, replica->clock->nanosecondsSinceEpoch() + step);
    replica->repository.renameItem(id, u"x"_qs);
    replica->repository.renameItem(id, u"y"_qs);
    // Two renames with the clock stopped raise the time by exactly one step each, e.g. first +
    // 131072 ns.
    EXPECT_EQ(replica->metadata(itemName(id))->modifiedAt, first + 2 * step);
    // Once the clock moves a second ahead, the time falls back within a step of the clock, with
    // the same remainder as the first.
    replica->clock->advance(1s);
    replica->repository.renameItem(id, u"z"_qs);
    const qint64 later = replica->metadata(itemName(id))->modifiedAt;
    EXPECT_GE(later, replica->clock->nanosecondsSinceEpoch());
    EXPECT_LT(later, replica->clock->nanosecondsSinceEpoch() + step);
    EXPECT_EQ(later % step, first % step);
}

// ---------------------------------------------------------------- start-up checks

TEST_F(SyncCaptureTest, StartUpChecksBackFillMarkUnrecordedRemovalsAndRequeueAfterACrash)
{
    // Start-up checks after an unclean end: rebuild missing metadata, mark rows the history lost
    // as pruned, and requeue uncaptured edits.
    const ClipboardRepository &repository = replica->repository;
    const auto kept = repository.upsertByHash(textContent(u"kept"_qs), std::nullopt, replica->now());
    const auto removed = repository.upsertByHash(textContent(u"removed"_qs), std::nullopt, replica->now());
    const auto edited = repository.upsertByHash(textContent(u"edited"_qs), std::nullopt, replica->now());
    // Sync first, so the server holds all three items and the queue starts empty.
    replica->connect();
    replica->sync();
    ASSERT_TRUE(replica->pending().isEmpty());

    // What a crash between the history's commit and the metadata's leaves:
    // a row without metadata, a removal and an edit nothing recorded.
    replica->inspect([&](Connection &c) {
        // Forgetting kept's record and every representation record leaves history rows with no
        // metadata.
        SyncMetadata::forgetRecord(c, itemName(kept));
        c.execute(R"(DELETE FROM "sync_records" WHERE "type" = 'itemRepresentations')");
    });
    // removed goes through the repository, so its metadata becomes deleted; the step below turns
    // it back to live.
    replica->repository.deleteItem(removed);
    // Written under the layer's tag, so the capture records nothing for this edit.
    replica->database->write(SyncCapture::writeTag(), [&](Connection &c) {
        c.execute(R"(UPDATE "clipboardItems" SET "name" = 'edited here' WHERE "id" = ?)", edited.rawIdentifier());
    });
    replica->inspect([&](Connection &c) {
        // The deletion's metadata commit lost.
        c.execute(R"(UPDATE "sync_records" SET "state" = 'live' WHERE "state" = 'deleted')");
        c.execute(R"(DELETE FROM "sync_pending")");
    });
    // The clock moves on so the checks' change times come after those already on the server.
    replica->clock->advance(1s);

    // false says the last run did not end cleanly, which makes the checks run in full.
    SyncStartupChecks::run(*replica->database, false);
    EXPECT_EQ(observe(itemName(kept)), (Observed{u"live"_qs, u"save"_qs}));
    // The history has lost removed, yet the metadata said live; it becomes pruned with nothing
    // queued, so the server keeps its copy.
    EXPECT_EQ(observe(itemName(removed)), (Observed{u"pruned"_qs, std::nullopt}));
    EXPECT_EQ(observe(itemName(edited)), (Observed{u"live"_qs, u"save"_qs}));
    // The back-fill queues items before their representations.
    const QList<PendingChange> queue = replica->pending();
    // Four entries: kept, two representation records rebuilt, and edited. kept comes first and the
    // representations at positions 1 and 2.
    ASSERT_EQ(queue.size(), 4); // kept, the two representations left, edited
    EXPECT_EQ(queue.front().name, itemName(kept));
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(queue[i].name.endsWith(u":itemRepresentations"_qs));

    // Sent, the removal is no deletion elsewhere and the edit arrives.
    replica->sync();
    // No deletion reached the server; the second replica, with its own clock offset, gets the edit
    // and still has removed.
    EXPECT_TRUE(server->deletedRecordNames().isEmpty());
    SyncReplica other(std::make_shared<MemoryRecordStore>(server), 2000ns);
    other.connect();
    other.sync();
    EXPECT_EQ(other.repository.item(edited)->name, u"edited here"_qs);
    EXPECT_TRUE(other.repository.item(removed).has_value());
}

// A rename queued before a prune must reach the server even if that queue is lost in a crash.
TEST_F(SyncCaptureTest, AfterACrashAnEditThatAPruneKeptIsStillSent)
{
    const auto id =
        replica->repository.upsertByHash(textContent(u"old"_qs), std::nullopt, replica->now().addSecs(-72 * 3600));
    replica->connect();
    replica->sync();
    replica->repository.renameItem(id, u"renamed before the prune"_qs);
    replica->repository.prune(HistoryCapacity::day, replica->now());
    // The prune keeps the rename's queued save while marking the record pruned.
    ASSERT_EQ(observe(itemName(id)), (Observed{u"pruned"_qs, u"save"_qs}));
    // The queue's commit lost in a crash.
    replica->inspect([](Connection &c) { c.execute(R"(DELETE FROM "sync_pending")"); });

    // After a clean end the checks requeue nothing, so the record stays with nothing queued.
    SyncStartupChecks::run(*replica->database, true);
    EXPECT_EQ(observe(itemName(id)), (Observed{u"pruned"_qs, std::nullopt})); // a clean end loses nothing
    // After an unclean end the save is queued again.
    SyncStartupChecks::run(*replica->database, false);
    EXPECT_EQ(observe(itemName(id)), (Observed{u"pruned"_qs, u"save"_qs}));

    replica->sync();
    SyncReplica other(std::make_shared<MemoryRecordStore>(server), 2000ns);
    other.connect();
    other.sync();
    EXPECT_EQ(other.repository.item(id)->name, u"renamed before the prune"_qs);
    EXPECT_TRUE(server->deletedRecordNames().isEmpty());
}

// A file history, so it survives being closed and opened again as a restart would.
TEST_F(SyncCaptureTest, EditsWhileSyncIsOffAreCapturedAndSentAtTheNextStart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    {
        // The first replica sets up sync and sends once, then goes out of scope.
        SyncReplica first(std::make_shared<MemoryRecordStore>(server), replicaClock(1000ns), history);
        first.connect();
        first.sync();
    }
    // Sync is off: no engine, yet the capture is installed at every start.
    const auto clock = replicaClock(1000ns);
    ClipboardRepository repository = ClipboardRepository::live(history);
    {
        // The session installs the capture without an exchange, so this write is captured while
        // sync is off.
        const SyncCaptureSession session(history, clock);
        ASSERT_TRUE(session.isInstalled());
        repository.upsertByHash(textContent(u"while off"_qs), std::nullopt, clock->now());
    }
    // Both the history handle and the repository's reference are dropped before the file is
    // reopened, as a restart does.
    history.reset();
    repository = ClipboardRepository::live(nullptr);
    history = fileHistory(path); // the program starts again, sync still off
    {
        SyncCaptureSession session(history, clock);
        // Waits for the session's checks, so the next write comes after them.
        session.waitForChecks();
        ClipboardRepository::live(history).upsertByHash(textContent(u"after a restart"_qs), std::nullopt, clock->now());
    }
    // The resumed replica uses the same history and clock and sends both writes from while sync
    // was off.
    SyncReplica resumed(std::make_shared<MemoryRecordStore>(server), clock, history);
    resumed.connect();
    resumed.sync();
    SyncReplica other(std::make_shared<MemoryRecordStore>(server), 2000ns);
    other.connect();
    other.sync();
    // -1 asks for every item. The list is sorted because order is not under test.
    QStringList received = texts(other.repository.recentItems(-1));
    received.sort();
    EXPECT_EQ(received, (QStringList{u"after a restart"_qs, u"while off"_qs}));
}

// ---------------------------------------------------------------- installation

// Writes the metadata file beside the history at `path` as the version whose
// last migration was `migration` left it, holding what `fill` writes.
void writeMetadataFileAt(DatabaseWriter &history, const QString &path, const QString &migration,
                         const std::function<void(Connection &)> &fill)
{
    // Attaches the metadata file by hand, under the schema name the capture uses.
    history.writeWithoutTransaction(
        [&](Connection &c) { c.execute("ATTACH DATABASE ? AS \"quorin_sync\"", SyncMetadata::pathFor(path)); });
    // Migrates the metadata only up to `migration`, leaving the file as that migration left it.
    SyncMetadata::migrator().migrate(history, migration);
    // Fills and then detaches, so the next open finds the history with no metadata attached.
    history.writeWithoutTransaction([&](Connection &c) {
        fill(c);
        c.execute("DETACH DATABASE \"quorin_sync\"");
    });
}

// A history never set up gets no capture and no metadata file; after setUp, a fresh open installs
// it; a broken file is logged once and the history still takes writes.
TEST(SyncCaptureInstallation, OnlyAHistoryWithMetadataGetsTheCaptureAndAFailureIsLogged)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    const QString metadataPath = folder.filePath(u".Quorin.metadata-sync.org.quorin.Quorin.sqlite"_qs);
    // The metadata file sits beside the history in the same folder.
    EXPECT_EQ(SyncMetadata::pathFor(path), metadataPath);
    const auto clock = replicaClock(0ns);

    auto history = fileHistory(path);
    {
        const SyncCaptureSession session(history, clock);
        EXPECT_FALSE(session.isInstalled());
        EXPECT_FALSE(SyncCapture::isInstalled(*history));
    }
    EXPECT_FALSE(QFile::exists(metadataPath));

    // setUp creates the metadata file. The history is reopened so the session installs on a fresh
    // connection.
    SyncCapture::setUp(*history); // what the first construction of an engine does
    history.reset();
    history = fileHistory(path);
    {
        const SyncCaptureSession session(history, clock);
        EXPECT_TRUE(session.isInstalled());
        EXPECT_TRUE(SyncCapture::isInstalled(*history));
    }
    // The file must be unreadable by group and others.
    EXPECT_EQ(QFile(metadataPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A metadata file that is no database: logged, and the history works on.
    history.reset();
    // The file and its WAL and shared-memory companions are removed, so only the broken file below
    // remains.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(metadataPath + QLatin1StringView(suffix));
    QFile broken(metadataPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not a SQLite database, so attaching or reading it fails.
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    history = fileHistory(path);
    LogCapture log(lcSync());
    {
        const SyncCaptureSession session(history, clock);
        EXPECT_FALSE(session.isInstalled());
        ClipboardRepository::live(history).upsertByHash(textContent(u"still stored"_qs), std::nullopt, clock->now());
    }
    EXPECT_EQ(ClipboardRepository::live(history).recentItems(-1).size(), 1);
    // Exactly one message, which names the capture as not installed.
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().startsWith(u"Sync's change capture is not installed"_qs));
}

// An install that throws partway must leave the capture off and the history able to store new
// copies.
TEST(SyncCaptureInstallation, AnInstallationThatFailsHalfwayLeavesNewCopiesStored)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    SyncCapture::setUp(*history);
    // A metadata file whose state refuses the installation's last step.
    history->writeWithoutTransaction([&](Connection &c) {
        // The trigger aborts any delete from sync_state, which the install's last step needs. The
        // clean-end row gives that step a row to delete.
        c.execute(R"(INSERT INTO "quorin_sync"."sync_state" ("key", "value") VALUES (?, '1'))",
                  SyncMetadata::cleanEndKey);
        c.executeScript(R"(CREATE TRIGGER "quorin_sync"."refuse" BEFORE DELETE ON "sync_state"
BEGIN SELECT RAISE(ABORT, 'refused'); END)");
        // Detached so install attaches the file itself, as on a normal start.
        c.execute("DETACH DATABASE \"quorin_sync\"");
    });

    // The install throws SyncMetadataError and leaves the capture reported as not installed.
    EXPECT_THROW(SyncCapture::install(*history, replicaClock(0ns)), SyncMetadataError);
    EXPECT_FALSE(SyncCapture::isInstalled(*history));
    const auto clock = replicaClock(0ns);
    ClipboardRepository::live(history).upsertByHash(textContent(u"still stored"_qs), std::nullopt, clock->now());
    EXPECT_EQ(ClipboardRepository::live(history).recentItems(-1).size(), 1);
}

// The sync migrations are recorded in the metadata file's own ledger, not the history's, and run
// again when that file is made anew.
TEST(SyncCaptureInstallation, MigrationsAreRecordedInTheMetadataFileAndMadeAgainForANewOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    SyncCapture::setUp(*history);
    const QStringList historyLedger = DatabaseMigrator::appliedIdentifiers(*history);
    EXPECT_FALSE(historyLedger.contains(u"sync_v1"_qs));
    EXPECT_TRUE(historyLedger.contains(u"v1"_qs));
    QStringList metadataLedger;
    history->writeWithoutTransaction([&](Connection &c) {
        for (const Row &row : c.query(R"(SELECT "identifier" FROM "quorin_sync"."quorin_migrations")"))
            metadataLedger << row.text(0);
    });
    // Twenty sync migrations, in order.
    EXPECT_EQ(metadataLedger,
              (QStringList{u"sync_v1"_qs, u"sync_v2"_qs, u"sync_v3"_qs, u"sync_v4"_qs, u"sync_v5"_qs, u"sync_v6"_qs,
                           u"sync_v7"_qs, u"sync_v8"_qs, u"sync_v9"_qs, u"sync_v10"_qs, u"sync_v11"_qs, u"sync_v12"_qs,
                           u"sync_v13"_qs, u"sync_v14"_qs, u"sync_v15"_qs, u"sync_v16"_qs, u"sync_v17"_qs,
                           u"sync_v18"_qs, u"sync_v19"_qs, u"sync_v20"_qs}));

    // A metadata file made anew is migrated again.
    history.reset();
    // Removing the metadata file and its companions makes setUp create it again and run every
    // migration.
    const QString metadataPath = SyncMetadata::pathFor(path);
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(metadataPath + QLatin1StringView(suffix));
    history = fileHistory(path);
    SyncCapture::setUp(*history);
    SyncCapture::install(*history, replicaClock(0ns));
    EXPECT_TRUE(SyncCapture::isInstalled(*history));
}

// A file migrated to sync_v7, with one record set aside out of two. After install, the set-aside
// count must be found without scanning the whole sync_records table.
TEST(SyncCaptureInstallation, AMetadataFileFromBeforeTheSetAsideIndexKeepsItsRecordsAndCountsThemByIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    // A metadata file as the program wrote it before: two records, one set aside.
    writeMetadataFileAt(*history, path, u"sync_v7"_qs, [&](Connection &c) {
        for (const qint64 setAside : {0, 1})
            c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "modifiedAt",
  "state", "setAside") VALUES (?, ?, 'clipboardItems', 'zone', 'owner', 1, 'live', ?))",
                      QStringLiteral("item%1:clipboardItems").arg(setAside), QStringLiteral("item%1").arg(setAside),
                      setAside);
    });

    SyncCapture::install(*history, replicaClock(0ns));
    MemoryRecordStore store(std::make_shared<MemoryRecordServer>());
    SyncExchange exchange(history, store);
    qint64 counted = -1;
    // fullScansOf lists each statement that scans sync_records without an index; an empty join
    // means none did.
    EXPECT_EQ(fullScansOf(*history, u"sync_records"_qs, [&] { counted = exchange.setAsideCount(); }).join(u'\n'),
              QString());
    EXPECT_EQ(counted, 1);
}

// A metadata file as the version before left it, which never gave its space
// back, is rewritten once the program has started, off the thread that
// starts it: every record as it was, and its free pages given back from then
// on. A quit during the rewrite leaves the file as it was, rewritten at the
// next start.
TEST(SyncCaptureInstallation, AMetadataFileFromBeforeKeepsItsRecordsAndGivesBackItsSpace)
{
    // Runs twice. In the second pass a session is opened and closed at once, standing for a quit
    // during the rewrite; the records must survive it and the next start must still rewrite.
    for (const bool stoppedAtOnce : {false, true}) {
        SCOPED_TRACE(stoppedAtOnce ? "quit at once" : "left to end");
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Quorin.sqlite"_qs);
        auto history = fileHistory(path);
        // A file at sync_v13 with a live and a deleted record, a queued delete, and 20000 parked
        // rows of 400 random bytes. Deleting the parked rows leaves many free pages.
        writeMetadataFileAt(*history, path, u"sync_v13"_qs, [&](Connection &c) {
            c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "changeTag",
  "knownBody", "modifiedAt", "state", "offered") VALUES ('a:clipboardItems', 'a', 'clipboardItems', 'zone', 'owner',
  7, x'0102', 11, 'live', 1), ('b:itemRepresentations', 'b', 'itemRepresentations', 'zone', 'owner', NULL, NULL, 12,
  'deleted', 1))");
            c.execute(R"(INSERT INTO "quorin_sync"."sync_pending" ("name", "kind")
VALUES ('b:itemRepresentations', 'delete'))");
            // Pages a long list's parked records held, freed.
            c.execute(R"(WITH RECURSIVE n("i") AS (SELECT 1 UNION ALL SELECT "i" + 1 FROM n WHERE "i" < 20000)
INSERT INTO "quorin_sync"."sync_parked" ("name", "type", "rank", "changeTag", "body")
SELECT printf('%08d:itemRepresentations', "i"), 'itemRepresentations', 1, "i", randomblob(400) FROM n)");
            c.execute(R"(DELETE FROM "quorin_sync"."sync_parked")");
        });
        const auto count = [&](const char *sql) {
            return history->write(SyncCapture::writeTag(), [&](Connection &c) {
                return c.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(-1);
            });
        };
        // Checks each stored field of the two records after the rewrite, including the two-byte
        // known body and the deleted state.
        const auto expectRecordsKept = [&] {
            const auto record = [&](const QString &name) {
                return *history->write(SyncCapture::writeTag(),
                                       [&](Connection &c) { return SyncMetadata::record(c, name); });
            };
            const RecordMetadata item = record(u"a:clipboardItems"_qs);
            EXPECT_EQ(item.changeTag, 7);
            EXPECT_EQ(item.knownBody, QByteArray("\x01\x02", 2));
            EXPECT_EQ(item.modifiedAt, 11);
            EXPECT_TRUE(item.offered);
            EXPECT_EQ(record(u"b:itemRepresentations"_qs).state, RecordState::deleted);
        };

        if (stoppedAtOnce) {
            { const SyncCaptureSession session(history, replicaClock(0ns)); }
            expectRecordsKept();
            history.reset();
            history = fileHistory(path);
        }
        {
            SyncCaptureSession session(history, replicaClock(0ns));
            ASSERT_TRUE(session.isInstalled());
            // The rewrite runs on the session's thread, so the checks wait for it before reading.
            session.waitForChecks();
            expectRecordsKept();
            // An auto_vacuum value of 2 is SQLite's incremental mode, under which free pages can
            // be given back.
            EXPECT_EQ(count(R"(PRAGMA "quorin_sync".auto_vacuum)"), 2);
            // At most the free pages the configuration keeps stay in the file, out of the
            // thousands freed above.
            EXPECT_LE(count(R"(PRAGMA "quorin_sync".freelist_count)"), DatabaseConfiguration().freePagesKept);
        }
    }
}

// The start itself never rewrites: installing the capture leaves an older
// file's rewrite to the session's own thread.
TEST(SyncCaptureInstallation, TheStartLeavesAnOlderMetadataFilesRewriteForLater)
{
    // Install alone leaves an older file's auto_vacuum at 0: the rewrite is not part of the start.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    writeMetadataFileAt(*history, path, u"sync_v13"_qs, [](Connection &) {});
    SyncCapture::install(*history, replicaClock(0ns));
    EXPECT_EQ(history->write(SyncCapture::writeTag(),
                             [](Connection &c) {
                                 return c.query(R"(PRAGMA "quorin_sync".auto_vacuum)")
                                     .first([](const Row &row) { return row.integer(0); })
                                     .value_or(-1);
                             }),
              0);
}

// A metadata file from before the known copies were kept short: each keeps
// its server copy as it was written (the form that is sent), and reads it
// back whole; the index of the records by their tag, which nothing reads
// any more, is gone.
TEST(SyncCaptureInstallation, AMetadataFileFromBeforeReadsItsKnownCopiesAndDropsTheTagIndex)
{
    // A real sync from another replica provides server records, whose encoded bodies are written
    // below as known copies.
    const auto server = std::make_shared<MemoryRecordServer>();
    SyncReplica other(std::make_shared<MemoryRecordStore>(server), 5000ns);
    other.connect();
    other.repository.upsertByHash(textContent(u"known before"_qs), std::nullopt, other.now());
    other.sync();
    const QList<SyncRecord> live = server->liveRecords(); // the item and its representations
    ASSERT_GE(live.size(), 2);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    // A file at sync_v17 holding each server record as a pruned row with its change tag, encoded
    // body and parent.
    writeMetadataFileAt(*history, path, u"sync_v17"_qs, [&](Connection &c) {
        for (const SyncRecord &record : live)
            c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "changeTag",
  "knownBody", "knownParent", "modifiedAt", "state") VALUES (?, ?, ?, 'zone', 'owner', ?, ?, ?, 1, 'pruned'))",
                      record.name, SyncRows::parseName(record.name)->pk, record.type, *record.changeTag,
                      RecordCodec::encodeBody(record), record.parentName);
    });

    SyncCapture::install(*history, replicaClock(0ns));
    history->write(SyncCapture::writeTag(), [&](Connection &c) {
        for (const SyncRecord &record : live) {
            SCOPED_TRACE(record.name.toStdString());
            const std::optional<RecordMetadata> metadata = SyncMetadata::record(c, record.name);
            ASSERT_TRUE(metadata);
            // After the upgrade, each row's known copy equals the record as the server had it.
            EXPECT_EQ(metadata->known(), record);
        }
        // The change-tag index is gone from the metadata file's schema.
        EXPECT_FALSE(
            c.query(R"(SELECT 1 FROM "quorin_sync".sqlite_master WHERE "name" = 'sync_records_changeTag')").next());
    });
}

// A metadata file from before keeps no row of a record removed here and on
// the server; a deletion still to go, queued or set aside, keeps its row and
// goes.
TEST(SyncCaptureInstallation, AMetadataFileFromBeforeDropsTheRowsOfRecordsRemovedHereAndOnTheServer)
{
    // A file at sync_v18 with five records. done (deleted, offered, not set aside) and fetched
    // (deleted, never offered) lose their rows. queued keeps its row through its pending delete,
    // aside through being set aside, and pruned by its state.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    writeMetadataFileAt(*history, path, u"sync_v18"_qs, [&](Connection &c) {
        c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "changeTag",
  "modifiedAt", "state", "offered", "setAside") VALUES
  ('done:clipboardItems', 'done', 'clipboardItems', 'zone', 'owner', NULL, 1, 'deleted', 1, 0),
  ('fetched:itemRepresentations', 'fetched', 'itemRepresentations', 'zone', 'owner', NULL, 1, 'deleted', 0, 0),
  ('queued:clipboardItems', 'queued', 'clipboardItems', 'zone', 'owner', 4, 1, 'deleted', 0, 0),
  ('aside:clipboardItems', 'aside', 'clipboardItems', 'zone', 'owner', NULL, 1, 'deleted', 1, 1),
  ('pruned:clipboardItems', 'pruned', 'clipboardItems', 'zone', 'owner', 5, 1, 'pruned', 0, 0))");
        c.execute(
            R"(INSERT INTO "quorin_sync"."sync_pending" ("name", "kind") VALUES ('queued:clipboardItems', 'delete'))");
    });

    SyncCapture::install(*history, replicaClock(0ns));
    QStringList kept;
    history->write(SyncCapture::writeTag(), [&](Connection &c) {
        for (const Row &row : c.query(R"(SELECT "name" FROM "quorin_sync"."sync_records" ORDER BY "name")"))
            kept << row.text(0);
    });
    EXPECT_EQ(kept,
              (QStringList{u"aside:clipboardItems"_qs, u"pruned:clipboardItems"_qs, u"queued:clipboardItems"_qs}));
    MemoryRecordStore store(std::make_shared<MemoryRecordServer>());
    SyncExchange exchange(history, store);
    // The kept set-aside deletion still counts as set aside.
    EXPECT_EQ(exchange.setAsideCount(), 1);
}

// A metadata file left between two pages of a fetch by the version before:
// a card holds, beside its content, a representation of the content before
// whose fetched deletion is deferred until the rest is whole. It goes with
// the next fetch, as it would have gone with that one.
TEST(SyncCaptureInstallation, ARepresentationWhoseDeletionTheVersionBeforeDeferredGoesWithTheNextFetch)
{
    // A representation missing from the metadata file's content, whose deletion was deferred, must
    // be removed by the next fetch even from an empty server.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    const auto clock = replicaClock(0ns);
    const auto id = ClipboardRepository::live(history).upsertByHash(textContent(u"the new content"_qs), std::nullopt,
                                                                   clock->now());
    const QList<ItemRepresentation> content = ClipboardRepository::live(history).representations(id);
    // A fixed key used only as an identifier, for a representation inserted directly into the
    // history next to the item's own.
    const QString before = u"0f4bd2a4-6c5e-4d47-9f0e-6a7d2c1d9b01"_qs;
    history->write([&](Connection &c) {
        c.execute(R"(INSERT INTO "itemRepresentations" ("id", "itemID", "uti", "data") VALUES (?, ?, 'public.html', ?))",
                  before, id.rawIdentifier(), QByteArray("<p>the content before</p>"));
    });
    writeMetadataFileAt(*history, path, u"sync_v13"_qs, [&](Connection &c) {
        const auto insert = [&](const QString &pk, const char *type, const std::optional<QString> &parent,
                                const std::optional<qint64> &tag) {
            c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "parentPK",
  "parentType", "changeTag", "modifiedAt", "state") VALUES (?, ?, ?, 'zone', 'owner', ?, ?, ?, 1, 'live'))",
                      pk.toLower() + u':' + QLatin1StringView(type), pk, type, parent,
                      parent ? std::optional(u"clipboardItems"_qs) : std::nullopt, tag);
        };
        // The item and its real representations have change tags, as fetched. The extra
        // representation has none, marking its deletion as deferred.
        insert(id.rawIdentifier(), "clipboardItems", std::nullopt, 5);
        for (const ItemRepresentation &representation : content)
            insert(representation.id().rawIdentifier(), "itemRepresentations", id.rawIdentifier(), 6);
        insert(before, "itemRepresentations", id.rawIdentifier(), std::nullopt); // its deletion deferred
        // A clean-end row, so the start-up checks take the last run as ended cleanly.
        c.execute(R"(INSERT INTO "quorin_sync"."sync_state" ("key", "value") VALUES (?, '1'))",
                  SyncMetadata::cleanEndKey);
    });

    SyncReplica replica(std::make_shared<MemoryRecordStore>(std::make_shared<MemoryRecordServer>()), clock, history);
    replica.connect();
    replica.exchange->fetchAll();
    // After the fetch, the item has exactly the representations it was stored with.
    EXPECT_EQ(ClipboardRepository::live(history).representations(id), content);
}

// A file at sync_v2 held one time per row. The upgrade turns it into the row's time with no column
// times, and a later edit adds a column time.
TEST(SyncCaptureInstallation, AMetadataFileFromBeforeColumnTimesGivesEachColumnItsRowsTime)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    const auto clock = replicaClock(0ns);
    const auto id =
        ClipboardRepository::live(history).upsertByHash(textContent(u"kept"_qs), std::nullopt, clock->now());
    const QString name = itemName(id);
    // A metadata file as the program wrote it before: one time per row (here
    // one received from a clock ahead).
    const qint64 rowTime = clock->nanosecondsSinceEpoch() + 3'600'000'000'000;
    writeMetadataFileAt(*history, path, u"sync_v2"_qs, [&](Connection &c) {
        c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "modifiedAt",
  "state") VALUES (?, ?, 'clipboardItems', 'zone', 'owner', ?, 'live'))",
                  name, id.rawIdentifier(), rowTime);
    });

    SyncCapture::install(*history, clock);
    const auto metadata = [&] {
        return *history->write(SyncCapture::writeTag(), [&](Connection &c) { return SyncMetadata::record(c, name); });
    };
    EXPECT_EQ(metadata().modifiedAt, rowTime);
    // Only the row time is set; no column has a time of its own yet.
    EXPECT_EQ(metadata().times, (ColumnTimes{rowTime, {}}));
    // A later edit gives its column a time of its own, after the row's.
    ClipboardRepository::live(history).renameItem(id, u"renamed"_qs);
    const RecordMetadata renamed = metadata();
    // Though the clock is behind rowTime, the rename's time still rises above it, and it becomes
    // the name column's time.
    EXPECT_GT(renamed.modifiedAt, rowTime);
    EXPECT_EQ(renamed.times, (ColumnTimes{rowTime, {{u"name"_qs, renamed.modifiedAt}}}));
}

// A pruned item whose row has no content hash gets the hash of its known server copy, so copying
// the same text again finds the same item.
TEST(SyncCaptureInstallation, AnItemPrunedWithoutItsContentHashTakesTheOneOfItsServerCopyAtTheUpgrade)
{
    // The item as the server has it, sent by another computer.
    const auto server = std::make_shared<MemoryRecordServer>();
    SyncReplica other(std::make_shared<MemoryRecordStore>(server), 5000ns);
    other.connect();
    const auto id = other.repository.upsertByHash(textContent(u"pruned long ago"_qs), std::nullopt, other.now());
    other.sync();
    const QString name = itemName(id);
    const QList<SyncRecord> live = server->liveRecords();
    const auto record =
        std::find_if(live.cbegin(), live.cend(), [&](const SyncRecord &record) { return record.name == name; });
    ASSERT_NE(record, live.cend());

    // This computer's metadata as an earlier version left it: the item
    // pruned here, its server copy known, its content hash not kept.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorin.sqlite"_qs);
    auto history = fileHistory(path);
    const auto clock = replicaClock(0ns);
    // A file at sync_v4: the item pruned here, with its server change tag and encoded body kept
    // but no content hash.
    writeMetadataFileAt(*history, path, u"sync_v4"_qs, [&](Connection &c) {
        c.execute(R"(INSERT INTO "quorin_sync"."sync_records" ("name", "pk", "type", "zone", "owner", "changeTag",
  "knownBody", "modifiedAt", "state") VALUES (?, ?, 'clipboardItems', 'zone', 'owner', ?, ?, ?, 'pruned'))",
                  name, id.rawIdentifier(), *record->changeTag, RecordCodec::encodeBody(*record),
                  clock->nanosecondsSinceEpoch());
    });

    SyncCapture::install(*history, clock);
    // The same text upserts to the pruned item's id instead of a new item, so the hash was taken
    // from the known copy.
    EXPECT_EQ(
        ClipboardRepository::live(history).upsertByHash(textContent(u"pruned long ago"_qs), std::nullopt, clock->now()),
        id);
}

} // namespace
} // namespace quorin::testing
