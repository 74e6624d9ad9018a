/*
 * Tests ClipboardRepository end to end: its registration as a dependency, storing and
 * deduplicating captures by hash, and rolling back on failure. It also covers pruning, clearing,
 * recorded deletions, single-field updates, and reading representations whole, by type, as a byte
 * source, or in parts on several threads. Most tests use the RepositoryTest fixture's repository
 * and database and read tables directly to check what was written. ReadingInParts instead opens a
 * database in a temporary folder and wraps its pool in a writer that can commit its own change
 * just before a chosen read. That lets the parts' reads see different commits.
 */
#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Database/DatabasePool.h"
#include "Dependencies/Dependencies.h"
#include "Domain/SqlEncoding.h"

#include "RepositoryFixture.h"
#include "support/IssueExpectations.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordFields.h"

#include <sqlite3.h>

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <set>
#include <thread>

using namespace quorin;
using namespace quorin::testing;

namespace {

using ItemID = ID<ClipboardItem>;

// --- registration -----------------------------------------------------------

TEST(ClipboardRepositoryRegistration, TestValueReportsEveryOperationAndFailsWithMissingRow)
{
    // In the test context the key resolves to a placeholder. Every operation on it reports an
    // issue named after the operation and fails with missingRow.
    const ClipboardRepository placeholder = Dependencies::value<ClipboardRepositoryKey>();
    // These are default-constructed identifiers; the placeholder fails whatever they hold.
    const ItemID item;
    const ID<Pinboard> pinboard;
    const std::vector<std::function<void()>> failingCalls{
        [&] { placeholder.upsertByHash(plainText(u"x"_qs), std::nullopt, at(0)); },
        [&] { placeholder.touch(item, at(0)); },
        [&] { placeholder.recentItems(10); },
        [&] { placeholder.item(item); },
        [&] { placeholder.search(u"x"_qs, 10); },
        [&] { placeholder.searchStructured({}, std::nullopt, 10); },
        [&] { placeholder.representations(item); },
        [&] { placeholder.forEachRepresentation(item, [](const QString &, QByteArrayView) {}); },
        [&] { placeholder.forEachRepresentationInParts(item, 2, [](int, const QString &, QByteArrayView) {}); },
        [&] { placeholder.representationTypes(item); },
        [&] { placeholder.representation(item, u"public.png"_qs); },
        [&] { placeholder.prune(HistoryCapacity::day, at(0)); },
        [&] { placeholder.clearHistory(true); },
        [&] { placeholder.deleteItem(item); },
        [&] { placeholder.pendingDeletions(); },
        [&] { placeholder.renameItem(item, std::nullopt); },
        [&] { placeholder.updateSummary(item, std::nullopt); },
        [&] { placeholder.updateLinkMetadata(item, {}); },
        [&] { placeholder.updateImageOCR(item, u"t"_qs, u"t"_qs, 1); },
        [&] { placeholder.storeImageThumbnail(item, "png"); },
        [&] { placeholder.updateText(item, u"t"_qs); },
        [&] { placeholder.createPinboard(u"n"_qs, u"#FF3B30"_qs); },
        [&] { placeholder.renamePinboard(pinboard, u"n"_qs); },
        [&] { placeholder.recolorPinboard(pinboard, u"#000000"_qs); },
        [&] { placeholder.deletePinboard(pinboard); },
        [&] { placeholder.pinboards(); },
        [&] { placeholder.addToPinboard(item, pinboard); },
        [&] { placeholder.removeFromPinboard(item, pinboard); },
        [&] { placeholder.items(pinboard); },
    };

    // Collects the issues reported while it lives, in the order they were reported.
    ExpectIssues issues;
    for (const auto &call : failingCalls)
        EXPECT_EQ(failure(call), PersistenceError::missingRow());
    // Neither of these fails, but each still reports an issue, and the observer's callback is
    // never run.
    placeholder.stopDeletions();
    bool called = false;
    ObservationHandle handle = placeholder.observeChanges([&] { called = true; });
    handle.cancel();

    // There is one name per call, in call order; deleteItem reports under the name delete.
    EXPECT_EQ(issues.names(), (QStringList{u"ClipboardRepository.upsertByHash"_qs,
                                           u"ClipboardRepository.touch"_qs,
                                           u"ClipboardRepository.recentItems"_qs,
                                           u"ClipboardRepository.item"_qs,
                                           u"ClipboardRepository.search"_qs,
                                           u"ClipboardRepository.searchStructured"_qs,
                                           u"ClipboardRepository.representations"_qs,
                                           u"ClipboardRepository.forEachRepresentation"_qs,
                                           u"ClipboardRepository.forEachRepresentationInParts"_qs,
                                           u"ClipboardRepository.representationTypes"_qs,
                                           u"ClipboardRepository.representation"_qs,
                                           u"ClipboardRepository.prune"_qs,
                                           u"ClipboardRepository.clearHistory"_qs,
                                           u"ClipboardRepository.delete"_qs,
                                           u"ClipboardRepository.pendingDeletions"_qs,
                                           u"ClipboardRepository.renameItem"_qs,
                                           u"ClipboardRepository.updateSummary"_qs,
                                           u"ClipboardRepository.updateLinkMetadata"_qs,
                                           u"ClipboardRepository.updateImageOCR"_qs,
                                           u"ClipboardRepository.storeImageThumbnail"_qs,
                                           u"ClipboardRepository.updateText"_qs,
                                           u"ClipboardRepository.createPinboard"_qs,
                                           u"ClipboardRepository.renamePinboard"_qs,
                                           u"ClipboardRepository.recolorPinboard"_qs,
                                           u"ClipboardRepository.deletePinboard"_qs,
                                           u"ClipboardRepository.pinboards"_qs,
                                           u"ClipboardRepository.addToPinboard"_qs,
                                           u"ClipboardRepository.removeFromPinboard"_qs,
                                           u"ClipboardRepository.items"_qs,
                                           u"ClipboardRepository.stopDeletions"_qs,
                                           u"ClipboardRepository.observeChanges"_qs}));
    EXPECT_FALSE(called);
}

TEST(ClipboardRepositoryRegistration, LiveAndPreviewUseTheDefaultDatabaseReadWhenFirstResolved)
{
    // In both contexts, the key must build a live repository over whichever default database is
    // installed when it is first resolved.
    for (const DependencyContext context : {DependencyContext::live, DependencyContext::preview}) {
        // Dropping earlier resolutions makes the resolution below the first one in this context.
        Dependencies::reset();
        Dependencies::setContext(context);
        // This is the database the resolved repository must write to.
        const std::shared_ptr<DatabaseWriter> installed = AppDatabase::appDatabase(true);
        Dependencies::setDefaultDatabase(installed);
        (void)Dependencies::value<ClipboardRepositoryKey>();
        // Installing another database after the first resolution does not
        // move the repository.
        Dependencies::setDefaultDatabase(AppDatabase::appDatabase(true));

        // Resolves the key again. The item written here must land in `installed`, not in the
        // database installed after it.
        const ItemID id =
            Dependencies::value<ClipboardRepositoryKey>().upsertByHash(plainText(u"hello"_qs), std::nullopt, at(0));
        // A second repository over `installed` sees the item, which shows where the resolved one
        // wrote.
        const ClipboardRepository overInstalled = ClipboardRepository::live(installed);
        ASSERT_TRUE(overInstalled.item(id).has_value());
        EXPECT_EQ(overInstalled.item(id)->textContent, u"hello"_qs);
    }
    // Restores the test context and clears resolutions, so later tests get the placeholder again.
    Dependencies::setContext(DependencyContext::test);
    Dependencies::reset();
}

TEST(ClipboardRepositoryRegistration, TheLiveRepositoryAndItsPlaceholderSetEveryOperation)
{
    for (const ClipboardRepository &repository :
         {ClipboardRepository::live(AppDatabase::appDatabase(true)), ClipboardRepositoryKey::testValue()}) {
        // operationFields counts the repository's operation fields and lists the indices of any
        // left empty. Both the live repository and the placeholder must fill all of them.
        const quorin::testing::OperationFields found = quorin::testing::operationFields(repository);
        EXPECT_EQ(found.count, size_t(quorin::testing::fieldCount<ClipboardRepository>));
        EXPECT_EQ(found.empty, std::vector<std::size_t>{});
    }
}

TEST(ClipboardRepositoryRegistration, WithoutADatabaseEveryOperationFailsWithDatabase)
{
    // A live repository without a database still builds; its operations fail only when called.
    const ClipboardRepository repository = ClipboardRepository::live(nullptr);
    const auto error = failure([&] { repository.recentItems(10); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), PersistenceError::Kind::database);
    // Unlimited retention needs no database at all.
    EXPECT_EQ(repository.prune(HistoryCapacity::unlimited, at(0)), 0);
}

// --- storing captures ---------------------------------------------------------

class StoringCaptures : public RepositoryTest {};

TEST_F(StoringCaptures, FirstCaptureStoresTheItemAndItsRepresentationsInOrder)
{
    // Plain text, HTML and RTF of one text. The stored text is the eleven characters of "Hello
    // world", so characterCount is 11.
    const ClassifiedContent content = captured({{u"public.utf8-plain-text"_qs, "Hello world"},
                                                {u"public.html"_qs, "<b>Hello</b> world"},
                                                {u"public.rtf"_qs, "{\\rtf1 Hello world}"}});
    const ItemID id = repository.upsertByHash(content, u"org.mozilla.firefox"_qs, at(0));

    const ClipboardItem item = storedItem(id);
    EXPECT_EQ(item.contentHash, content.contentHash);
    EXPECT_EQ(item.kind, ContentKind::richText);
    EXPECT_EQ(item.textContent, u"Hello world"_qs);
    EXPECT_EQ(item.preview, u"Hello world"_qs);
    EXPECT_EQ(item.characterCount, 11);
    EXPECT_EQ(item.byteSize, content.byteSize);
    EXPECT_EQ(item.sourceBundleID, u"org.mozilla.firefox"_qs);
    EXPECT_EQ(item.firstCopiedAt, at(0));
    EXPECT_EQ(item.lastCopiedAt, at(0));
    EXPECT_EQ(item.copyCount, 1);
    // A first capture sets none of the fields that a user or later work adds.
    EXPECT_FALSE(item.name || item.summary || item.linkTitle || item.linkDescription || item.linkImageURL
                 || item.linkSiteName);

    // Stored in the content's order, listed by type identifier.
    EXPECT_EQ(utis(repository.representations(id)),
              (QStringList{u"public.html"_qs, u"public.rtf"_qs, u"public.utf8-plain-text"_qs}));
    // Index 1 is the RTF row once rows are listed by type identifier, and each row carries its
    // item's identifier.
    EXPECT_EQ(repository.representations(id).at(1).data, QByteArray("{\\rtf1 Hello world}"));
    EXPECT_EQ(repository.representations(id).at(1).itemID, id);
    // An unknown identifier gives an empty list rather than an error.
    EXPECT_TRUE(repository.representations(ItemID()).isEmpty());
}

TEST_F(StoringCaptures, ALongFileListGetsFreshIdentifiersThatAscendInItsOrder)
{
    // Stored in ascending order, a million rows go into the identifier index
    // one beside the other instead of each at a random place; the list comes
    // back in its own order all the same, and the identifiers are new random
    // ones in their lower-case form, which is how rows are found. The entries
    // do not sort as they were copied (9 before 10), so neither the rows'
    // order nor the identifiers' can come from the bytes.
    QList<RawRepresentation> files;
    QList<QByteArray> entries;
    for (int i = 0; i < 2000; ++i) {
        // 7919 and 2000 share no factor, so the entries are the numbers 0 to 1999, each once, in a
        // scrambled order: i = 1 gives 1919 and i = 2 gives 1838.
        entries.append("file:///tmp/" + QByteArray::number((i * 7919) % 2000));
        files.append({QString(PasteboardTypeID::fileURL), entries.last()});
    }
    const ItemID list = repository.upsertByHash(captured(files), std::nullopt, at(0));
    // The first two entries alone make other content with its own hash. The result is a second
    // item whose rows repeat two of the list's values.
    const ItemID other = repository.upsertByHash(captured(files.mid(0, 2)), std::nullopt, at(1));

    // The list's entries as the identifiers order them, and the identifiers.
    const auto byIdentifier = [&](const char *order) {
        return database->read([&](Connection &db) {
            std::pair<QList<QByteArray>, QStringList> found;
            const std::string statement =
                std::string("SELECT \"data\", \"id\" FROM \"itemRepresentations\" WHERE \"itemID\" = ? ORDER BY ")
                + order;
            Cursor rows = db.query(std::string_view(statement), list.rawIdentifier());
            while (rows.next()) {
                found.first.append(rows.row().bytes(0));
                found.second.append(rows.row().text(1));
            }
            return found;
        });
    };
    // Ordering by identifier gives the copy order, so identifiers ascend as the rows were stored;
    // rowid order agrees.
    const auto [inIdentifierOrder, ids] = byIdentifier("\"id\"");
    EXPECT_EQ(inIdentifierOrder, entries);
    EXPECT_EQ(byIdentifier("\"rowid\"").first, entries);
    // There are as many distinct identifiers as entries, so none repeats.
    EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), entries.size());
    for (const QString &id : ids) {
        const std::optional<QUuid> uuid = parseUuidText(id);
        // Each identifier must parse as a random UUID and already be lower case.
        ASSERT_TRUE(uuid && uuid->version() == QUuid::Random && id == id.toLower()) << id.toStdString();
    }

    // Both read paths return the list in copy order.
    QList<QByteArray> read;
    for (const ItemRepresentation &representation : repository.representations(list))
        read.append(representation.data);
    EXPECT_EQ(read, entries);
    read.clear();
    repository.forEachRepresentation(list,
                                     [&](const QString &, QByteArrayView bytes) { read.append(bytes.toByteArray()); });
    EXPECT_EQ(read, entries);
    EXPECT_EQ(repository.representations(other).size(), 2);
    // The list's 2000 rows plus the other item's 2 are counted. The rows with repeated bytes still
    // received identifiers of their own.
    EXPECT_EQ(count("SELECT count(DISTINCT \"id\") FROM \"itemRepresentations\""), files.size() + 2);
}

TEST_F(StoringCaptures, RowsAreStoredInTheirOrderWhateverRunsOfOneTypeAndLargeValuesTheyMake)
{
    // Runs of one type shorter and longer than the rows one statement takes,
    // broken by another type and by values too large to go with others.
    const QString file(PasteboardTypeID::fileURL);
    const QString html(PasteboardTypeID::html);
    QList<RawRepresentation> rows;
    // Appends `count` file rows, each naming its own position in `rows`, so no two values are
    // equal.
    const auto files = [&](int count) {
        for (int i = 0; i < count; ++i)
            rows.append({file, "file:///tmp/" + QByteArray::number(rows.size())});
    };
    // Appends a row one byte over a mebibyte, filled with a letter picked by its position.
    const auto large = [&](const QString &type) {
        rows.append({type, QByteArray(1024 * 1024 + 1, char('a' + rows.size() % 26))});
    };
    // 201 files, one HTML row, 199 files, a large file row, 400 files, a large HTML row and 3
    // files make 806 rows in all.
    files(201);
    rows.append({html, "<p>between</p>"});
    files(199);
    large(file);
    files(400);
    large(html);
    files(3);
    const ItemID id = repository.upsertByHash(captured(rows), std::nullopt, at(0));

    QList<RawRepresentation> read;
    repository.forEachRepresentation(id, [&](const QString &uti, QByteArrayView bytes) {
        read.append({uti, bytes.toByteArray()});
    });
    // Read back in one pass, every row must come with its type, in stored order.
    ASSERT_EQ(read.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(read[i].uti, rows[i].uti) << "row " << i;
        // Each row is compared on its own, so a failure names the first row out of place rather
        // than printing megabytes.
        ASSERT_TRUE(read[i].data == rows[i].data) << "row " << i;
    }
    const QStringList ids = database->read([&](Connection &db) {
        QStringList found;
        for (Cursor cursor = db.query("SELECT \"id\" FROM \"itemRepresentations\" ORDER BY \"rowid\""); cursor.next();)
            found.append(cursor.row().text(0));
        return found;
    });
    // Read in rowid order, the identifiers must already be sorted, across every break in the runs
    // and around both large rows.
    EXPECT_TRUE(std::is_sorted(ids.cbegin(), ids.cend()));
}

TEST_F(StoringCaptures, RepeatedContentRaisesTheCopyCountAndKeepsEverythingElse)
{
    const ItemID first = repository.upsertByHash(plainText(u"same"_qs), u"org.gnome.gedit"_qs, at(0));
    repository.renameItem(first, u"kept name"_qs);
    // The same text comes from another application a minute later. The hash finds the first item,
    // so the same identifier comes back.
    const ItemID second = repository.upsertByHash(plainText(u"same"_qs), u"org.kde.kate"_qs, at(60));
    EXPECT_EQ(second, first);

    const ClipboardItem item = storedItem(first);
    EXPECT_EQ(item.copyCount, 2);
    EXPECT_EQ(item.lastCopiedAt, at(60));
    EXPECT_EQ(item.firstCopiedAt, at(0));
    // The second capture changes only the count and the last copy time; source, first copy time
    // and name stay those of the first.
    EXPECT_EQ(item.sourceBundleID, u"org.gnome.gedit"_qs);
    EXPECT_EQ(item.name, u"kept name"_qs);
    EXPECT_EQ(repository.representations(first).size(), 1);
    // No second item row was made.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "clipboardItems")"), 1);

    // touch counts a copy the way a capture does, without any content.
    repository.touch(first, at(90));
    EXPECT_EQ(storedItem(first).copyCount, 3);
    EXPECT_EQ(storedItem(first).lastCopiedAt, at(90));
    repository.deleteItem(first);
    repository.touch(first, at(120)); // a deleted item: no error, nothing changes
    // Deleting the item also removed its representations.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "clipboardItems")"), 0);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "itemRepresentations")"), 0);
}

TEST_F(StoringCaptures, OfTwoItemsWithOneHashTheMostRecentlyCopiedIsTheHit)
{
    const ItemID older = repository.upsertByHash(plainText(u"alpha"_qs), std::nullopt, at(0));
    const ItemID newer = repository.upsertByHash(plainText(u"beta"_qs), std::nullopt, at(10));
    // Both items now hold "alpha", so two items share one hash.
    repository.updateText(newer, u"alpha"_qs); // now both hold "alpha"
    // The capture updates the newer item, last copied at 10 against 0.
    EXPECT_EQ(repository.upsertByHash(plainText(u"alpha"_qs), std::nullopt, at(20)), newer);
    EXPECT_EQ(storedItem(older).copyCount, 1);
    EXPECT_EQ(storedItem(newer).copyCount, 2);
}

TEST(ClipboardRepositoryConcurrency, ConcurrentCapturesOfOneContentEndAsOneItem)
{
    // A file database: writers queue for the one writer connection while
    // readers run alongside.
    const std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(false);
    const ClipboardRepository repository = ClipboardRepository::live(database);
    constexpr int threadCount = 8;
    // Eight threads of 25 captures each make 200 captures of one text.
    constexpr int capturesPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // Each thread interleaves captures with reads and gives each capture its own time, t *
        // 1000 + i.
        threads.emplace_back([&, t] {
            for (int i = 0; i < capturesPerThread; ++i) {
                repository.upsertByHash(plainText(u"shared"_qs), std::nullopt, at(t * 1000 + i));
                repository.recentItems(5);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const QList<ClipboardItem> items = repository.recentItems(-1);
    // However the writers interleaved, one item holds every capture. It is counted 200 times and
    // has a single representation.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].copyCount, threadCount * capturesPerThread);
    EXPECT_EQ(repository.representations(items[0].id()).size(), 1);
}

// --- failures -----------------------------------------------------------------

class RepositoryFailures : public RepositoryTest {
protected:
    // Makes every insert of a representation of type `uti` fail.
    void refuseRepresentations(const QString &condition)
    {
        // `condition` is spliced into the WHEN clause of a trigger that runs before each
        // representation insert. RAISE(ABORT) fails that insert with "refused by test", which the
        // repository's error must carry.
        database->write([&](Connection &db) {
            db.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON itemRepresentations WHEN %1 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                                 .arg(condition));
        });
    }
};

TEST_F(RepositoryFailures, AFailingUpsertLeavesNothingBehind)
{
    refuseRepresentations(u"new.uti = 'test.refused'"_qs);
    int notifications = 0;
    // Counts change notifications; a rolled-back capture must send none.
    const ObservationHandle handle = repository.observeChanges([&] { ++notifications; });

    const auto error = failure([&] {
        // The plain-text row is inserted before the refused one. The checks below show that its
        // insert, and the item row, were undone along with the failing insert.
        repository.upsertByHash(captured({{u"public.utf8-plain-text"_qs, "text"}, {u"test.refused"_qs, "x"}}),
                                std::nullopt, at(0));
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), PersistenceError::Kind::database);
    EXPECT_TRUE(error->description().contains(u"refused by test"_qs)) << error->description().toStdString();
    EXPECT_EQ(count(R"(SELECT count(*) FROM "clipboardItems")"), 0);
    EXPECT_EQ(count(R"(SELECT count(*) FROM "itemRepresentations")"), 0);
    // The item is not searchable either, so its index entry went with the rollback.
    EXPECT_TRUE(repository.search(u"text"_qs, 10).isEmpty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(RepositoryFailures, AFailingUpdateTextRestoresTheItemAndItsRepresentations)
{
    const ItemID id = repository.upsertByHash(plainText(u"before"_qs), std::nullopt, at(0));
    // Refuses every new representation of this item. The trigger is set only after the capture, so
    // only updateText's insert of the new text row fails.
    refuseRepresentations(QStringLiteral("new.itemID = '%1'").arg(id.rawIdentifier()));

    const auto error = failure([&] { repository.updateText(id, u"after"_qs); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), PersistenceError::Kind::database);
    // The text and the old representation are back, so the removal of the old row was undone along
    // with the failed insert.
    EXPECT_EQ(storedItem(id).textContent, u"before"_qs);
    ASSERT_EQ(repository.representations(id).size(), 1);
    EXPECT_EQ(repository.representations(id)[0].data, QByteArray("before"));
}

TEST_F(RepositoryFailures, RowsThatCannotBeDecodedAreSkippedAndLoggedOnceByRowid)
{
    // A readable item, older than the rows inserted below.
    const ItemID before = repository.upsertByHash(plainText(u"fine before"_qs), std::nullopt, at(0));
    // An unknown kind, an unreadable date and an identifier that is no UUID,
    // each newer than the item above and matching its search.
    database->write([](Connection &db) {
        // These rows are inserted by hand. Rowid 41 has an unknown kind, 42 an unreadable last
        // copy time, and 43 an identifier that is no UUID. The pinboard row takes rowid 1, ahead
        // of the good board, with an identifier that is no UUID.
        db.executeScript(
            R"(INSERT INTO "clipboardItems" ("rowid", "contentHash", "kind", "textContent", "firstCopiedAt", "lastCopiedAt")
                 VALUES (41, 'h1', 'sticker', 'fine kind', '2024-03-07 12:00:01.000', '2024-03-07 12:00:01.000'),
                        (42, 'h2', 'text', 'fine date', '2024-03-07 12:00:01.000', 'last Tuesday');
               INSERT INTO "clipboardItems" ("rowid", "id", "contentHash", "kind", "textContent", "firstCopiedAt", "lastCopiedAt")
                 VALUES (43, 'not-a-uuid', 'h3', 'text', 'fine id', '2024-03-07 12:00:01.000', '2024-03-07 12:00:01.000');
               INSERT INTO "pinboards" ("id", "name", "colorHex") VALUES ('board', 'Bad board', '#ff0000');)");
    });
    const Pinboard board = repository.createPinboard(u"Good board"_qs, u"#00ff00"_qs);
    repository.addToPinboard(before, board.id());
    // Adds an entry on the good board that points at row 43, whose identifier is no UUID.
    database->write([](Connection &db) {
        db.execute(R"(INSERT INTO "pinboardEntries" ("pinboardID", "itemID")
                      SELECT "id", 'not-a-uuid' FROM "pinboards" WHERE "name" = 'Good board')");
    });

    // Captures only the messages logged from here on, during the reads.
    const quorin::testing::LogCapture log(lcDatabase());
    const ItemID after = repository.upsertByHash(plainText(u"fine after"_qs), std::nullopt, at(10));
    const QList<ItemID> both{after, before};
    const auto ids = [](const QList<ClipboardItem> &items) {
        QList<ItemID> found;
        for (const ClipboardItem &item : items)
            found << item.id();
        return found;
    };
    // Every read runs twice. The four messages counted after both passes show that each bad row is
    // logged only the first time it is met.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(ids(repository.recentItems(10)), both);
        EXPECT_EQ(ids(repository.searchStructured({}, std::nullopt, 10)), both);
        StructuredSearch texts;
        texts.kind = ContentKind::text;
        // Kind and match filters still give the two readable items; the unreadable rows matching
        // "fine" are dropped.
        EXPECT_EQ(ids(repository.searchStructured(texts, u"fine"_qs, 10)).size(), 2);
        EXPECT_EQ(ids(repository.search(u"fine"_qs, 10)).size(), 2);
        // The board's entry for row 43 is skipped together with that row.
        EXPECT_EQ(ids(repository.items(board.id())), QList<ItemID>{before});
        ASSERT_EQ(repository.pinboards().size(), 1);
        EXPECT_EQ(repository.pinboards()[0].name, u"Good board"_qs);
    }
    QStringList logged = log.messages();
    logged.sort();
    // Sorted as text, "Skipped row 1 of pinboards" comes before the item rows 41, 42 and 43.
    ASSERT_EQ(logged.size(), 4) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(u"Skipped row 1 of pinboards, which cannot be read: "_qs))
        << logged[0].toStdString();
    EXPECT_TRUE(logged[1].startsWith(u"Skipped row 41 of clipboardItems"_qs)) << logged[1].toStdString();
    EXPECT_TRUE(logged[1].contains(u"sticker"_qs));
    EXPECT_TRUE(logged[2].startsWith(u"Skipped row 42 of clipboardItems"_qs));
    EXPECT_TRUE(logged[3].startsWith(u"Skipped row 43 of clipboardItems"_qs));
}

TEST(FullTextIndexDamage, TheFirstFailingCopyRebuildsTheIndexAndIsStored)
{
    // Each damage script breaks the full-text index of a new database in its own way, after one
    // item is already stored.
    for (const char *damage : fullTextIndexDamages) {
        SCOPED_TRACE(damage);
        const std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(false);
        const ClipboardRepository repository = ClipboardRepository::live(database);
        const ItemID older = repository.upsertByHash(plainText(u"older words"_qs), std::nullopt, at(0));
        database->write([&](Connection &db) { db.executeScript(damage); });

        const quorin::testing::LogCapture log(lcDatabase());
        // The capture's index write fails. The repository then rebuilds the index, logs
        // rebuiltIndex and still stores the capture.
        const ItemID newer = repository.upsertByHash(plainText(u"newer words"_qs), std::nullopt, at(1));
        EXPECT_TRUE(log.messages().contains(rebuiltIndex)) << log.messages().join(u'\n').toStdString();
        QList<ItemID> found;
        for (const ClipboardItem &item : repository.search(u"words"_qs, 10))
            found << item.id();
        // Both items match, so the rebuild indexed the older item as well as the new one.
        EXPECT_EQ(found.size(), 2);
        EXPECT_TRUE(found.contains(older) && found.contains(newer));
    }
}

// --- pruning and clearing -----------------------------------------------------

class Removing : public RepositoryTest {
protected:
    // A fresh pinboard for each test, created before the test body runs.
    ID<Pinboard> board = repository.createPinboard(u"Keep"_qs, u"#FF3B30"_qs).id();
};

TEST_F(Removing, PruneDeletesUnpinnedItemsStrictlyOlderThanTheCutoff)
{
    // Times are given as offsets from one million seconds.
    const QDateTime now = at(1'000'000);
    const ItemID tooOld = repository.upsertByHash(plainText(u"too old"_qs), std::nullopt, now.addSecs(-86401));
    // This item is exactly one day old. The cutoff is strict, so a day's retention keeps it.
    const ItemID atCutoff = repository.upsertByHash(plainText(u"at cutoff"_qs), std::nullopt, now.addSecs(-86400));
    // Far older than any retention below, but pinned.
    const ItemID pinnedOld = repository.upsertByHash(plainText(u"pinned old"_qs), std::nullopt, now.addSecs(-900000));
    const ItemID fresh = repository.upsertByHash(plainText(u"fresh"_qs), std::nullopt, now);
    repository.addToPinboard(pinnedOld, board);

    EXPECT_EQ(repository.prune(HistoryCapacity::unlimited, now), 0);
    // A day's retention removes only the item 86401 seconds old.
    EXPECT_EQ(repository.prune(HistoryCapacity::day, now), 1);
    EXPECT_FALSE(repository.item(tooOld).has_value());
    // Its representations and index entry went with it.
    EXPECT_TRUE(repository.representations(tooOld).isEmpty());
    EXPECT_TRUE(repository.search(u"old"_qs, 10).size() == 1); // only the pinned one is still indexed
    for (const ItemID &kept : {atCutoff, pinnedOld, fresh})
        EXPECT_TRUE(repository.item(kept).has_value());

    // Unpinned by deleting its pinboard, the old item goes with the next prune.
    repository.deletePinboard(board);
    // With its board gone, the item 900000 seconds old is removed, and the two younger items stay.
    EXPECT_EQ(repository.prune(HistoryCapacity::week, now), 1);
    EXPECT_FALSE(repository.item(pinnedOld).has_value());
    // Nothing else is old enough for a month's retention.
    EXPECT_EQ(repository.prune(HistoryCapacity::month, now), 0);
}

TEST_F(Removing, ClearHistoryKeepsPinnedItemsOnlyWhenAsked)
{
    const ItemID pinned = repository.upsertByHash(plainText(u"pinned"_qs), std::nullopt, at(0));
    repository.upsertByHash(plainText(u"loose"_qs), std::nullopt, at(1));
    repository.addToPinboard(pinned, board);

    // true keeps pinned items, so only the loose one goes.
    repository.clearHistory(true);
    EXPECT_EQ(texts(repository.recentItems(-1)), QStringList{u"pinned"_qs});

    // false removes pinned items too. Their board stays, but empty, and no representation is left.
    repository.clearHistory(false);
    EXPECT_TRUE(repository.recentItems(-1).isEmpty());
    EXPECT_EQ(repository.pinboards().size(), 1);
    EXPECT_TRUE(repository.items(board).isEmpty());
    EXPECT_EQ(count(R"(SELECT count(*) FROM "itemRepresentations")"), 0);
}

TEST_F(Removing, OnlyThePruneCarriesTheRetentionTag)
{
    database->write([](Connection &db) {
        // A temporary trigger records the write tag in force for each deleted item row, or 'none'
        // when quorin_write_tag() gives NULL.
        db.executeScript(R"(CREATE TEMP TABLE removals (tag TEXT);
            CREATE TEMP TRIGGER removal AFTER DELETE ON main."clipboardItems" BEGIN
              INSERT INTO removals VALUES (coalesce(quorin_write_tag(), 'none'));
            END)");
    });
    const QDateTime now = at(1'000'000);
    const auto old = [&](const QString &text) {
        return repository.upsertByHash(plainText(text), std::nullopt, now.addSecs(-900000));
    };
    // Three deletions run in order: deleteItem, a day's prune of the one old item left, and
    // clearHistory of the last item.
    repository.deleteItem(old(u"deleted"_qs));
    old(u"pruned"_qs);
    EXPECT_EQ(repository.prune(HistoryCapacity::day, now), 1);
    old(u"cleared"_qs);
    repository.clearHistory(false);
    const QStringList tags = database->read([](Connection &db) {
        QStringList tags;
        for (const Row &row : db.query("SELECT tag FROM removals ORDER BY rowid"))
            tags << row.text(0);
        return tags;
    });
    // Only the prune's deletion ran under the repository's prune tag.
    EXPECT_EQ(tags, (QStringList{u"none"_qs, ClipboardRepository::pruneWriteTag(), u"none"_qs}));
}

// A deletion is recorded before it is done: one that does not end (stopped
// at the program's end, here in the middle of the item's rows, or the
// program killed) leaves the item whole and recorded, and a deletion of it at
// the next start ends it. Meanwhile a copy of the same content is a new item.
TEST_F(Removing, ADeletionStoppedMidwayStaysRecordedAndTheNextStartEndsIt)
{
    QList<RawRepresentation> files;
    // 3000 rows, so the deletion is stopped with most of them still in place.
    for (int i = 0; i < 3000; ++i)
        files.append({QString(PasteboardTypeID::fileURL), "file:///tmp/" + QByteArray::number(i)});
    const ItemID list = repository.upsertByHash(captured(files), std::nullopt, at(0));
    const ItemID kept = repository.upsertByHash(plainText(u"kept"_qs), std::nullopt, at(1));
    repository.addToPinboard(list, board);

    // The deletion waits at its tenth row until the test has stopped it.
    std::binary_semaphore atRow(0);
    std::binary_semaphore stopped(0);
    database->writeWithoutTransaction([&](Connection &db) {
        // test_hold signals atRow and then blocks until the test releases `stopped`. This holds
        // the deleting thread inside its delete statement.
        db.defineFunction("test_hold", [&]() -> DatabaseValue {
            atRow.release();
            stopped.acquire();
            return qint64(0);
        });
        // Fires only for the one row holding file 10.
        db.executeScript(R"(CREATE TEMP TRIGGER hold AFTER DELETE ON main."itemRepresentations"
            WHEN old."data" = CAST('file:///tmp/10' AS BLOB) BEGIN SELECT test_hold(); END)");
    });
    std::optional<PersistenceError> failed;
    // The deletion runs on its own thread because it blocks inside the trigger.
    std::thread deleting([&] { failed = failure([&] { repository.deleteItem(list); }); });
    // Waits until the deletion reaches the held row, so stopDeletions lands mid-deletion.
    atRow.acquire();
    repository.stopDeletions();
    // Releases the held row; the deletion, now stopped, fails and rolls back.
    stopped.release();
    deleting.join();
    ASSERT_TRUE(failed.has_value()) << "interrupted";
    // All 3000 rows and the pin are back, so the item is whole again.
    EXPECT_EQ(repository.representations(list).size(), 3000) << "rolled back whole";
    EXPECT_EQ(repository.items(board).size(), 1);
    // The interrupted item stays recorded as a pending deletion.
    EXPECT_EQ(repository.pendingDeletions(), QList<ItemID>{list});
    // Stopped for good: the next deletion is only recorded.
    EXPECT_TRUE(failure([&] { repository.deleteItem(kept); }).has_value());
    EXPECT_EQ(repository.pendingDeletions(), (QList<ItemID>{list, kept}));
    EXPECT_TRUE(repository.item(kept).has_value());

    // The same content copied again is a new item, not the recorded one.
    const ItemID again = repository.upsertByHash(plainText(u"kept"_qs), std::nullopt, at(2));
    // The recorded item is not reused by hash, so the same text gets a new identifier.
    EXPECT_NE(again, kept);

    // The next start: another repository over the same history.
    database->write([](Connection &db) { db.executeScript("DROP TRIGGER temp.hold"); });
    const ClipboardRepository next = ClipboardRepository::live(database);
    // Finishing the recorded deletions removes both items and empties the record.
    for (const ItemID &item : next.pendingDeletions())
        next.deleteItem(item);
    EXPECT_TRUE(next.pendingDeletions().isEmpty());
    EXPECT_FALSE(next.item(list).has_value());
    EXPECT_FALSE(next.item(kept).has_value());
    EXPECT_TRUE(next.items(board).isEmpty());
    // Only the copy made after the stop remains, with its single representation.
    EXPECT_EQ(texts(next.recentItems(-1)), QStringList{u"kept"_qs});
    EXPECT_EQ(count(R"(SELECT count(*) FROM "itemRepresentations")"), 1);
    // An unknown item, or one deleted already, is neither deleted nor recorded.
    next.deleteItem(list);
    next.deleteItem(ItemID());
    EXPECT_TRUE(next.pendingDeletions().isEmpty());
}

// --- item updates -------------------------------------------------------------

class ItemUpdates : public RepositoryTest {};

TEST_F(ItemUpdates, NameSummaryAndLinkMetadataAreSetAndCleared)
{
    const ItemID id = repository.upsertByHash(plainText(u"https://example.com/page"_qs), std::nullopt, at(0));
    // Stored as given, with the surrounding spaces kept.
    repository.renameItem(id, u"  Name  "_qs);
    repository.updateSummary(id, u"A summary"_qs);
    // In order: title, description, image URL and site name.
    repository.updateLinkMetadata(id, {u"Title"_qs, u"Description"_qs, u"http://localhost/i.png"_qs, u"Site"_qs});
    ClipboardItem item = storedItem(id);
    EXPECT_EQ(item.name, u"  Name  "_qs);
    EXPECT_EQ(item.summary, u"A summary"_qs);
    EXPECT_EQ(item.linkTitle, u"Title"_qs);
    EXPECT_EQ(item.linkDescription, u"Description"_qs);
    EXPECT_EQ(item.linkImageURL, u"http://localhost/i.png"_qs);
    EXPECT_EQ(item.linkSiteName, u"Site"_qs);

    repository.renameItem(id, std::nullopt);
    repository.updateSummary(id, std::nullopt);
    // Empty metadata clears all four link fields at once.
    repository.updateLinkMetadata(id, {});
    item = storedItem(id);
    EXPECT_FALSE(item.name || item.summary || item.linkTitle || item.linkDescription || item.linkImageURL
                 || item.linkSiteName);

    // Unknown identifiers change nothing and are no error.
    repository.renameItem(ItemID(), u"x"_qs);
    repository.updateSummary(ItemID(), u"x"_qs);
    repository.updateLinkMetadata(ItemID(), {u"x"_qs, {}, {}, {}});
    repository.deleteItem(ItemID());
}

TEST_F(ItemUpdates, RecognisedTextIsStoredOnceAndOnlyForImages)
{
    const ItemID picture = repository.upsertByHash(image(), std::nullopt, at(0));
    const ItemID text = repository.upsertByHash(plainText(u"words"_qs), std::nullopt, at(1));

    // A text item and an unknown identifier are refused with false, not an error.
    EXPECT_FALSE(repository.updateImageOCR(text, u"ocr"_qs, u"ocr"_qs, 3));
    EXPECT_FALSE(repository.updateImageOCR(ItemID(), u"ocr"_qs, u"ocr"_qs, 3));
    // An image's first recognised text is stored; a second is refused and the first kept.
    EXPECT_TRUE(repository.updateImageOCR(picture, u"Invoice 42"_qs, u"Invoice 42"_qs, 10));
    EXPECT_FALSE(repository.updateImageOCR(picture, u"second"_qs, u"second"_qs, 6));

    const ClipboardItem item = storedItem(picture);
    EXPECT_EQ(item.textContent, u"Invoice 42"_qs);
    EXPECT_EQ(item.preview, u"Invoice 42"_qs);
    // characterCount is the number passed in; "Invoice 42" has ten characters.
    EXPECT_EQ(item.characterCount, 10);
    // The refused call left the text item untouched.
    EXPECT_EQ(storedItem(text).textContent, u"words"_qs);
    // Stored recognised text is indexed like other text.
    EXPECT_EQ(texts(repository.search(u"invoice"_qs, 10)), QStringList{u"Invoice 42"_qs});
}

TEST_F(ItemUpdates, EmptyRecognisedTextCountsAsPresent)
{
    const ItemID picture = repository.upsertByHash(image(), std::nullopt, at(0));
    // An empty string, once set, blocks later text just as non-empty text does.
    EXPECT_TRUE(repository.updateImageOCR(picture, QString(u""_qs), QString(u""_qs), 0));
    EXPECT_FALSE(repository.updateImageOCR(picture, u"late"_qs, u"late"_qs, 4));
    EXPECT_EQ(storedItem(picture).textContent, QString(u""_qs));
}

TEST_F(ItemUpdates, ThumbnailIsStoredOnceAndAddsItsSize)
{
    const ItemID picture = repository.upsertByHash(image(), std::nullopt, at(0));
    const ItemID text = repository.upsertByHash(plainText(u"words"_qs), std::nullopt, at(1));
    // The image's size before it has a thumbnail.
    const qint64 size = storedItem(picture).byteSize;

    EXPECT_FALSE(repository.storeImageThumbnail(text, "thumb"));
    EXPECT_FALSE(repository.storeImageThumbnail(ItemID(), "thumb"));
    // As with recognised text, only an image's first thumbnail is stored.
    EXPECT_TRUE(repository.storeImageThumbnail(picture, "thumbnail bytes"));
    EXPECT_FALSE(repository.storeImageThumbnail(picture, "other bytes"));

    // The size grows by 15, the length of "thumbnail bytes"; "words" keeps its 5.
    EXPECT_EQ(storedItem(picture).byteSize, size + 15);
    EXPECT_EQ(storedItem(text).byteSize, 5);
    const QList<ItemRepresentation> representations = repository.representations(picture);
    // Listed by type identifier, the thumbnail comes before the PNG.
    EXPECT_EQ(utis(representations), (QStringList{u"org.quorin.quorin.thumbnail"_qs, u"public.png"_qs}));
    EXPECT_EQ(representations[0].data, QByteArray("thumbnail bytes"));
}

TEST_F(ItemUpdates, OneRepresentationIsReadByType)
{
    const ItemID picture = repository.upsertByHash(image(), std::nullopt, at(0));
    const ItemID text = repository.upsertByHash(plainText(u"words"_qs), std::nullopt, at(1));
    ASSERT_TRUE(repository.storeImageThumbnail(picture, "thumbnail bytes"));
    const QString thumbnail(PasteboardTypeID::thumbnail);

    // Reads a single row by item and type.
    const std::optional<ItemRepresentation> found = repository.representation(picture, thumbnail);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, QByteArray("thumbnail bytes"));
    EXPECT_EQ(found->itemID, picture);
    // The same record, identifier included, as the first of the full list.
    EXPECT_EQ(found, repository.representations(picture).at(0));
    // No row of that type, or no such item, gives an empty optional.
    EXPECT_FALSE(repository.representation(text, thumbnail));
    EXPECT_FALSE(repository.representation(ItemID(), thumbnail));
    // The PNG row read by type equals the second row of the type-ordered list.
    EXPECT_EQ(repository.representation(picture, QString(PasteboardTypeID::png))->data,
              repository.representations(picture).at(1).data);
}

// SQLite's own allocations above what it holds now, at their peak during
// `read`.
qint64 sqlitePeakDuring(const std::function<void()> &read)
{
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    // A reset flag of 1 sets the high-water mark to the memory in use now, so the peak read
    // afterwards covers only `read`.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
    read();
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
    // Returns the peak since the reset minus what is held once `read` is done. With 2 MiB held
    // after and a 10 MiB peak, it gives 8 MiB.
    return peak - current;
}

TEST_F(ItemUpdates, RepresentationsComeInTypeOrderWithoutTheirBytesBeingSorted)
{
    // Just over 8 MiB of PNG bytes, so one extra copy inside SQLite would show in the peak.
    const QByteArray pictureBytes = "\x89PNG" + QByteArray(8 << 20, 'p');
    const ItemID picture = repository.upsertByHash(image(pictureBytes), std::nullopt, at(0));
    ASSERT_TRUE(repository.storeImageThumbnail(picture, "thumbnail bytes"));
    const ItemID files = repository.upsertByHash(captured({{QString(PasteboardTypeID::fileURL), "file:///tmp/b"},
                                                           {QString(PasteboardTypeID::fileURL), "file:///tmp/c"},
                                                           {QString(PasteboardTypeID::fileURL), "file:///tmp/a"}}),
                                                 std::nullopt, at(1));

    QList<ItemRepresentation> read;
    const qint64 peak = sqlitePeakDuring([&] { read = repository.representations(picture); });
    EXPECT_EQ(utis(read), (QStringList{u"org.quorin.quorin.thumbnail"_qs, u"public.png"_qs}));
    // All 8 MiB come back intact.
    EXPECT_EQ(read[1].data, pictureBytes);
    // One pass of the bytes through SQLite; a sort would hold them again.
    EXPECT_LT(peak, pictureBytes.size() * 3 / 2);
    // The types come in the same order as the full read.
    EXPECT_EQ(repository.representationTypes(picture), utis(read));

    // One type: the order the files were copied in.
    EXPECT_EQ(each(repository.representations(files), [](const ItemRepresentation &r) { return QString(r.data); }),
              (QStringList{u"file:///tmp/b"_qs, u"file:///tmp/c"_qs, u"file:///tmp/a"_qs}));
    // Several rows of one type give that type once.
    EXPECT_EQ(repository.representationTypes(files), QStringList{QString(PasteboardTypeID::fileURL)});
    // An unknown item has no types.
    EXPECT_TRUE(repository.representationTypes(ItemID()).isEmpty());
}

// An item's types as its rows give them, and whether those kept beside it
// are those of its rows as they are now (a paste reads those alone).
struct TypesRead {
    // The item's distinct types, read from its rows in type-identifier order.
    QStringList fromRows;
    QStringList read;
    // True when a kept-types row exists whose lastRowid is the item's highest representation
    // rowid.
    bool keptInStep = false;
};

TEST_F(ItemUpdates, AnItemsTypesAreKeptBesideItWhicheverWriterChangesItsRows)
{
    const QString html(PasteboardTypeID::html);
    const QString file(PasteboardTypeID::fileURL);
    const QString text(PasteboardTypeID::plainText);
    const QString thumbnail(PasteboardTypeID::thumbnail);
    const QString png(PasteboardTypeID::png);
    // A long file list, whose types are kept, and a short one, whose are
    // read from its rows.
    const auto files = [&] {
        QList<RawRepresentation> rows{{file, "file:///tmp/b"}, {html, "<b>b a</b>"}};
        // manyRepresentationRows file rows plus three more make this capture's types kept; the
        // four-row capture below is not.
        for (int i = 0; i < AppDatabase::manyRepresentationRows; ++i)
            rows.append({file, "file:///tmp/a" + QByteArray::number(i)});
        rows.append({text, "b a"});
        return captured(rows);
    };
    const auto fewFiles = [&] {
        return captured({{file, "file:///tmp/b"}, {html, "<b>b a</b>"}, {file, "file:///tmp/a"}, {text, "b a"}});
    };
    // Another writer of the rows (the sync applying a peer's records) goes
    // around the repository.
    const auto directly = [&](const char *statement, const ItemID &item) {
        // Runs a statement on the database directly, with the item's identifier bound.
        database->write([&](Connection &db) { db.execute(statement, item.rawIdentifier()); });
    };
    struct Case {
        const char *name;
        std::function<ClassifiedContent()> content;
        std::function<void(const ItemID &)> change;
        QStringList types;
        bool kept;
    };
    // Expected types follow the rows' type-identifier order. Only the untouched long capture keeps
    // its types in step. Whatever changed the rows, representationTypes must still give the rows'
    // own types.
    const std::vector<Case> cases{
        {"a capture", files, [](const ItemID &) {}, {file, html, text}, true},
        {"a capture of few rows", fewFiles, [](const ItemID &) {}, {file, html, text}, false},
        {"a one-line text", [] { return plainText(u"one line"_qs); }, [](const ItemID &) {}, {text}, false},
        {"a thumbnail added",
         [] { return image(); },
         [&](const ItemID &item) { ASSERT_TRUE(repository.storeImageThumbnail(item, "small")); },
         {thumbnail, png},
         false},
        {"its text edited",
         files,
         [&](const ItemID &item) { repository.updateText(item, u"edited"_qs); },
         {text},
         false},
        {"a row of a new type added by another writer",
         files,
         [&](const ItemID &item) {
             // A row added past the kept lastRowid leaves the kept types out of step.
             directly(R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES (?, 'public.rtf', x'00'))",
                      item);
         },
         {file, html, u"public.rtf"_qs, text},
         false},
        {"its last row taken away by another writer",
         files,
         [&](const ItemID &item) {
             // Removes the item's highest rowid, its text row, leaving file and HTML.
             directly(R"(DELETE FROM "itemRepresentations" WHERE "rowid" =
                         (SELECT max("rowid") FROM "itemRepresentations" WHERE "itemID" = ?))",
                      item);
         },
         {file, html},
         false},
        {"all its rows taken away by another writer",
         files,
         [&](const ItemID &item) { directly(R"(DELETE FROM "itemRepresentations" WHERE "itemID" = ?)", item); },
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ItemID item = repository.upsertByHash(c.content(), std::nullopt, at(0));
        c.change(item);
        const TypesRead read = database->read([&](Connection &db) {
            TypesRead result;
            for (const Row &row : db.query(R"(SELECT DISTINCT "uti" FROM "itemRepresentations" WHERE "itemID" = ?
                                              ORDER BY "uti")",
                                           item.rawIdentifier()))
                result.fromRows << row.text(0);
            // Set when the kept row names the item's current highest rowid; a stale or missing row
            // leaves it false.
            result.keptInStep =
                db.query(R"(SELECT 1 FROM "itemRepresentationTypes" WHERE "itemID" = ?1 AND "lastRowid" =
                                              (SELECT max("rowid") FROM "itemRepresentations" WHERE "itemID" = ?1))",
                         item.rawIdentifier())
                    .next();
            return result;
        });
        EXPECT_EQ(read.fromRows, c.types);
        // The repository's answer must match the rows in every case, whether or not the kept types
        // are in step.
        EXPECT_EQ(repository.representationTypes(item), c.types);
        EXPECT_EQ(read.keptInStep, c.kept);
        // Deleting each item after its case also clears its kept types, which is checked after the
        // loop.
        repository.deleteItem(item);
    }
    // Deleting an item takes its kept types with it.
    EXPECT_EQ(count(R"(SELECT count(*) FROM "itemRepresentationTypes")"), 0);
}

// A paste of a long file list reads its rows once, as they were stored,
// without a record of each.
TEST_F(ItemUpdates, EachRepresentationIsHandedOverInTheOrderItWasStored)
{
    // The types interleave here. representations() lists rows by type, while forEachRepresentation
    // must follow stored order.
    const QList<RawRepresentation> content{{QString(PasteboardTypeID::html), "<b>files</b>"},
                                           {QString(PasteboardTypeID::fileURL), "file:///tmp/b"},
                                           {QString(PasteboardTypeID::fileURL), "file:///tmp/c"},
                                           {QString(PasteboardTypeID::plainText), "b c a"},
                                           {QString(PasteboardTypeID::fileURL), "file:///tmp/a"}};
    const ItemID files = repository.upsertByHash(captured(content), std::nullopt, at(0));
    const auto handedOver = [&](const ItemID &item) {
        QList<RawRepresentation> visited;
        repository.forEachRepresentation(item, [&](const QString &uti, QByteArrayView bytes) {
            visited.append({uti, bytes.toByteArray()});
        });
        return visited;
    };

    EXPECT_EQ(handedOver(files), content);
    // An unknown item gets no visit and raises no error.
    EXPECT_TRUE(handedOver(ItemID()).isEmpty());

    // A visit that fails ends the read, which fails as the database's own do;
    // the next read is whole.
    int visits = 0;
    EXPECT_EQ(failure([&] {
                  // Throws on the second visit. The read stops there, and the exception becomes a
                  // database error with the same message.
                  repository.forEachRepresentation(files, [&](const QString &, QByteArrayView) {
                      if (++visits == 2)
                          throw std::runtime_error("out of room");
                  });
              }),
              PersistenceError::database(u"out of room"_qs));
    // No row was visited after the throw.
    EXPECT_EQ(visits, 2);
    // The failed read left nothing behind.
    EXPECT_EQ(handedOver(files), content);

    // Rows added to an item later lie past those of items stored meanwhile.
    const ItemID picture = repository.upsertByHash(image("\x89PNG picture"), std::nullopt, at(1));
    QList<RawRepresentation> manyFiles;
    for (int i = 0; i < 3000; ++i)
        manyFiles.append({QString(PasteboardTypeID::fileURL), "file:///tmp/" + QByteArray::number(i)});
    // 3000 rows are stored between the picture's PNG row and its thumbnail.
    const ItemID later = repository.upsertByHash(captured(manyFiles), std::nullopt, at(2));
    // The thumbnail's row lies after the list's rows. Even so, the picture's rows come back PNG
    // first, as stored, unlike the type order of representations().
    ASSERT_TRUE(repository.storeImageThumbnail(picture, "thumbnail"));
    EXPECT_EQ(handedOver(picture), (QList<RawRepresentation>{{QString(PasteboardTypeID::png), "\x89PNG picture"},
                                                             {QString(PasteboardTypeID::thumbnail), "thumbnail"}}));
    // Each item's rows still come back whole and in order, however they are spread among other
    // items' rows.
    EXPECT_EQ(handedOver(later), manyFiles);
    EXPECT_EQ(handedOver(files), content);
}

// A history on disk, whose readers read at once, over a database that can
// commit a write just before one of its reads begins.
class ReadingInParts : public ::testing::Test {
protected:
    // Commits a write of its own just before the read after the next one.
    class Interrupted final : public DatabaseWriter {
    public:
        // Holds a migrated pool and passes writes through unchanged.
        explicit Interrupted(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}
        void writeWithoutTransaction(const std::function<void(Connection &)> &work) override
        {
            m_pool->writeWithoutTransaction(work);
        }
        QString path() const override { return m_pool->path(); }
        int readsAtOnce() const override { return m_pool->readsAtOnce(); }

        // Arms `change` and restarts the read count, so the second read from now commits the
        // change first.
        void interruptSecondRead(std::function<void(Connection &)> change)
        {
            m_reads = 0;
            m_change = std::move(change);
        }
        // True once the armed change has run, because running it empties it.
        bool interrupted() const { return !m_change; }

    protected:
        void performRead(const std::function<void(Connection &)> &work) override
        {
            // std::exchange empties m_change as it passes it to the write. The change therefore
            // commits once, just before that read starts.
            if (++m_reads == 2 && m_change)
                m_pool->write(std::exchange(m_change, {}));
            m_pool->read(work);
        }
        void performWrite(const std::function<void(Connection &)> &work) override { m_pool->write(work); }

    private:
        std::shared_ptr<DatabasePool> m_pool;
        // Atomic, since reads in parts run on several threads at once.
        std::atomic_int m_reads = 0;
        std::function<void(Connection &)> m_change;
    };

    // Members initialise in declaration order. The folder exists before the pool opens its file,
    // the pool is migrated before the wrapper takes it, and the repository gets the wrapper.
    QTemporaryDir folder;
    std::shared_ptr<DatabasePool> pool = [this] {
        // Opens the history file in the temporary folder and applies every migration before any
        // repository sees it.
        auto opened = DatabasePool::open(folder.filePath(u"Quorin.sqlite"_qs), AppDatabase::configuration());
        AppDatabase::migrator().migrate(*opened);
        return opened;
    }();
    std::shared_ptr<Interrupted> database = std::make_shared<Interrupted>(pool);
    ClipboardRepository repository = ClipboardRepository::live(database);

    // Each part's rows, in order, and whether each part's came from one
    // thread; the threads of the parts.
    struct Parts {
        std::vector<QList<RawRepresentation>> rows;
        std::vector<std::set<std::thread::id>> threads;

        // The parts' rows joined in part order.
        QList<RawRepresentation> whole() const
        {
            QList<RawRepresentation> all;
            for (const auto &part : rows)
                all.append(part);
            return all;
        }
    };
    Parts readInParts(const ItemID &item, int parts)
    {
        Parts read;
        read.rows.resize(size_t(parts));
        read.threads.resize(size_t(parts));
        // Records each row under its part, together with the thread the callback ran on.
        repository.forEachRepresentationInParts(item, parts, [&](int part, const QString &uti, QByteArrayView bytes) {
            EXPECT_TRUE(part >= 0 && part < parts) << part;
            read.rows[size_t(part)].append({uti, bytes.toByteArray()});
            read.threads[size_t(part)].insert(std::this_thread::get_id());
        });
        return read;
    }
    QList<RawRepresentation> readWhole(const ItemID &item)
    {
        QList<RawRepresentation> rows;
        repository.forEachRepresentation(item, [&](const QString &uti, QByteArrayView bytes) {
            rows.append({uti, bytes.toByteArray()});
        });
        return rows;
    }
    // Makes `count` file rows named folder/0, folder/1 and so on.
    static QList<RawRepresentation> fileList(int count, const QByteArray &folder)
    {
        QList<RawRepresentation> files;
        for (int i = 0; i < count; ++i)
            files.append({QString(PasteboardTypeID::fileURL), "file:///" + folder + "/" + QByteArray::number(i)});
        return files;
    }
};

// Cut anywhere, an item's rows come whole and in order, each part's from a
// thread of its own, also when the cut falls among rows of other items.
TEST_F(ReadingInParts, TheRowsComeWholeAndInOrderWhereverThePartsAreCut)
{
    QList<RawRepresentation> mixed{{QString(PasteboardTypeID::html), "<b>files</b>"}};
    mixed.append(fileList(2, "m"));
    mixed.append({QString(PasteboardTypeID::plainText), "m/0 m/1"});
    mixed.append(fileList(1, "n"));
    // Five rows of three types mixed together.
    const ItemID five = repository.upsertByHash(captured(mixed), std::nullopt, at(0));
    const ItemID picture = repository.upsertByHash(image("\x89PNG picture"), std::nullopt, at(1));
    // 3001 rows, the one item whose rows are shared among several readers.
    const ItemID list = repository.upsertByHash(captured(fileList(3001, "l")), std::nullopt, at(2));
    // Its thumbnail lies past the list's rows: the parts between find only
    // other items' rows.
    ASSERT_TRUE(repository.storeImageThumbnail(picture, "thumbnail"));
    const ItemID one = repository.upsertByHash(plainText(u"one"_qs), std::nullopt, at(3));
    // The mixed item must read back whole before its parts are compared with that read.
    ASSERT_EQ(readWhole(five), mixed);

    for (const ItemID &item : {five, picture, list, one}) {
        const QList<RawRepresentation> whole = readWhole(item);
        // Up to 9 parts, more than most items have rows, so many parts stay empty.
        for (const int parts : {1, 2, 3, 4, 9}) {
            SCOPED_TRACE(std::to_string(whole.size()) + " rows in " + std::to_string(parts) + " parts");
            const Parts read = readInParts(item, parts);
            EXPECT_EQ(read.whole(), whole);
            std::set<std::thread::id> threads;
            for (const auto &part : read.threads) {
                // A part's rows never come from two threads.
                EXPECT_LE(part.size(), 1u) << "a part's rows come from one thread";
                threads.insert(part.begin(), part.end());
            }
            // Counts the parts that received rows; each must have run on a thread no other part
            // used.
            const auto cut =
                std::count_if(read.rows.begin(), read.rows.end(), [](const auto &part) { return !part.isEmpty(); });
            EXPECT_EQ(threads.size(), size_t(cut));
            if (whole.size() == 3001) {
                // Never more than the readers but the four left to the
                // program, whose rows are shared out.
                EXPECT_EQ(cut, std::min(parts, pool->readsAtOnce() - 4));
                EXPECT_TRUE(threads.contains(std::this_thread::get_id())) << "the first part on the calling thread";
            }
        }
    }
    // An unknown item yields no rows in any part.
    EXPECT_TRUE(readInParts(ItemID(), 3).whole().isEmpty());
}

// The parts read the rows as one commit left them: a commit between the
// first look and a part's read has the rows read again in one read.
TEST_F(ReadingInParts, ACommitBetweenThePartsStartsHasTheRowsReadInOneRead)
{
    const QList<RawRepresentation> files = fileList(400, "f");
    // 400 rows, with the other item's row stored after them.
    const ItemID list = repository.upsertByHash(captured(files), std::nullopt, at(0));
    const ItemID other = repository.upsertByHash(plainText(u"other"_qs), std::nullopt, at(1));
    const struct {
        const char *name;
        std::function<void(Connection &)> change;
        QList<RawRepresentation> read;
    } cases[] = {
        {"a row added elsewhere",
         [&](Connection &db) {
             db.execute(
                 R"(INSERT INTO "itemRepresentations" ("itemID", "uti", "data") VALUES (?, 'public.html', x'00'))",
                 other.rawIdentifier());
         },
         files},
        {"the item's last row gone",
         [&](Connection &db) {
             db.execute(R"(DELETE FROM "itemRepresentations" WHERE "rowid" = (SELECT max("rowid") FROM
                           "itemRepresentations" WHERE "itemID" = ?))",
                        list.rawIdentifier());
         },
         files.first(399)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first read after arming is the first look. The second, a part's read, finds the
        // change already committed.
        database->interruptSecondRead(c.change);
        const Parts read = readInParts(list, 3);
        EXPECT_TRUE(database->interrupted());
        // A row added to another item leaves all 400 rows. With the item's last row gone, 399
        // remain, read as that one commit left them.
        EXPECT_EQ(read.whole(), c.read);
        for (const auto &part : read.threads)
            EXPECT_TRUE(part.empty() || part == std::set{std::this_thread::get_id()}) << "read again on one thread";
        // All three parts still receive rows, handed out from the single re-read.
        EXPECT_TRUE(std::all_of(read.rows.begin(), read.rows.end(), [](const auto &part) { return !part.isEmpty(); }))
            << "still in parts";
    }
}

// A part that fails stops the read, which fails whole as the database's
// own failures do; the next read is whole.
TEST_F(ReadingInParts, APartThatFailsFailsTheWholeRead)
{
    const QList<RawRepresentation> files = fileList(3000, "f");
    const ItemID list = repository.upsertByHash(captured(files), std::nullopt, at(0));
    // Fails in the first part, then in the last.
    for (const int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        // Atomic, since parts call back from several threads.
        std::atomic_int visits = 0;
        EXPECT_EQ(failure([&] {
                      repository.forEachRepresentationInParts(list, 3, [&](int part, const QString &, QByteArrayView) {
                          ++visits;
                          if (part == failing)
                              throw std::runtime_error("out of room");
                      });
                  }),
                  PersistenceError::database(u"out of room"_qs));
        // Fewer than 3000 visits, so the other parts stopped rather than reading on.
        EXPECT_LT(visits, 3000);
    }
    // The next read comes back whole and in order.
    EXPECT_EQ(readInParts(list, 3).whole(), files);
}

// SQLite builds a row in memory before storing it, and a value in memory
// before handing it over: a large image is written in place and read piece
// by piece instead.
TEST_F(ItemUpdates, ALargeImageIsStoredAndReadPieceByPieceWithoutSQLiteHoldingItWhole)
{
    QByteArray pictureBytes = "\x89PNG" + QByteArray(8 << 20, 'p');
    // Stamps each 4096-byte page with its own index, so a piece read at the wrong offset cannot
    // match.
    for (qsizetype i = 0; i < pictureBytes.size(); i += 4096)
        pictureBytes[i] = char(i / 4096);
    ItemID picture;
    // Storing stays under 4 MiB of SQLite memory, half the image, so the whole value was never
    // built in memory.
    EXPECT_LT(sqlitePeakDuring([&] { picture = repository.upsertByHash(image(pictureBytes), std::nullopt, at(0)); }),
              4 << 20);
    ASSERT_TRUE(repository.storeImageThumbnail(picture, "thumbnail bytes"));
    // Read whole by type, the stamped bytes come back unchanged.
    EXPECT_EQ(repository.representation(picture, QString(PasteboardTypeID::png))->data, pictureBytes);

    // A source that reads ranges of the row's bytes on demand, with the size known up front.
    const std::optional<ByteSource> source = repository.representationBytes(picture, QString(PasteboardTypeID::png));
    ASSERT_TRUE(source);
    // The size is known before any byte is read.
    ASSERT_EQ(source->size, pictureBytes.size());
    QByteArray pieces(pictureBytes.size(), Qt::Uninitialized);
    const qint64 peak = sqlitePeakDuring([&] {
        // Reads 1 MiB pieces. The image is 8388612 bytes, so the ninth read, at offset 8388608,
        // takes the last 4.
        for (qint64 offset = 0; offset < source->size; offset += 1 << 20)
            ASSERT_TRUE(source->read(offset, pieces.data() + offset, std::min<qint64>(1 << 20, source->size - offset)));
    });
    EXPECT_EQ(pieces, pictureBytes);
    EXPECT_LT(peak, 4 << 20);
    char outside = 0;
    // A read that starts at the end fails.
    EXPECT_FALSE(source->read(source->size, &outside, 1));

    EXPECT_EQ(repository.representationBytes(picture, QString(PasteboardTypeID::thumbnail))->readAll(),
              QByteArray("thumbnail bytes"));
    // No TIFF row, or no such item, gives no source.
    EXPECT_FALSE(repository.representationBytes(picture, QString(PasteboardTypeID::tiff)));
    EXPECT_FALSE(repository.representationBytes(ItemID(), QString(PasteboardTypeID::png)));
    repository.deleteItem(picture);
    // The source object outlives the item, but its reads fail once the row is deleted.
    EXPECT_FALSE(source->read(0, pieces.data(), 1)) << "the bytes are gone with the item";
}

TEST_F(ItemUpdates, UpdateTextReplacesTheContentAndKeepsTheHistory)
{
    const ItemID id = repository.upsertByHash(image(), u"org.gimp.GIMP"_qs, at(0));
    // The same image again at 30 gives a count of 2 and a last copy time of 30.
    repository.upsertByHash(image(), std::nullopt, at(30));
    repository.renameItem(id, u"Mine"_qs);
    repository.updateSummary(id, u"Summary"_qs);
    repository.updateLinkMetadata(id, {u"T"_qs, u"D"_qs, u"I"_qs, u"S"_qs});
    ASSERT_TRUE(repository.storeImageThumbnail(id, "thumb"));

    // The image becomes a link, and every value derived from content matches classifying the new
    // text.
    repository.updateText(id, u"https://example.com/new"_qs);

    const ClassifiedContent expected = plainText(u"https://example.com/new"_qs);
    const ClipboardItem item = storedItem(id);
    EXPECT_EQ(item.kind, ContentKind::link);
    // Kind, title, hash, preview and sizes all match plainText of the same string.
    EXPECT_EQ(item.title, expected.title);
    EXPECT_EQ(item.contentHash, expected.contentHash);
    EXPECT_EQ(item.textContent, u"https://example.com/new"_qs);
    EXPECT_EQ(item.preview, expected.preview);
    EXPECT_EQ(item.characterCount, expected.characterCount);
    EXPECT_EQ(item.byteSize, expected.byteSize);
    // Summary and link metadata are cleared; name, count, source and both times stay.
    EXPECT_FALSE(item.summary || item.linkTitle || item.linkDescription || item.linkImageURL || item.linkSiteName);
    EXPECT_EQ(item.name, u"Mine"_qs);
    EXPECT_EQ(item.copyCount, 2);
    EXPECT_EQ(item.sourceBundleID, u"org.gimp.GIMP"_qs);
    EXPECT_EQ(item.firstCopiedAt, at(0));
    EXPECT_EQ(item.lastCopiedAt, at(30));
    const QList<ItemRepresentation> representations = repository.representations(id);
    // One plain-text row replaces both the image and its thumbnail.
    ASSERT_EQ(representations.size(), 1);
    EXPECT_EQ(representations[0].uti, u"public.utf8-plain-text"_qs);
    EXPECT_EQ(representations[0].data, QByteArray("https://example.com/new"));

    // The new hash makes a later capture of the same text a hit.
    EXPECT_EQ(repository.upsertByHash(expected, std::nullopt, at(60)), id);
}

TEST_F(ItemUpdates, UpdateTextRefusesEmptyContentAndUnknownItems)
{
    // Empty text is refused before any database work: even without a database.
    EXPECT_EQ(failure([] { ClipboardRepository::live(nullptr).updateText(ItemID(), u"  \n"_qs); }),
              PersistenceError::emptyContent());
    const ItemID id = repository.upsertByHash(plainText(u"kept"_qs), std::nullopt, at(0));
    EXPECT_EQ(failure([&] { repository.updateText(id, QString(u""_qs)); }), PersistenceError::emptyContent());
    // Unlike renameItem, which ignores an unknown identifier, updateText fails on one.
    EXPECT_EQ(failure([&] { repository.updateText(ItemID(), u"text"_qs); }), PersistenceError::missingRow());
    // The refused calls left the stored text untouched.
    EXPECT_EQ(storedItem(id).textContent, u"kept"_qs);
}

} // namespace
