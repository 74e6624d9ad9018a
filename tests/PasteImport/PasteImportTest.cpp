/*
 * Tests the import of a clipboard-history store into the app's history. The fixture builds a
 * source SQLite store of snippets, lists and list memberships under a temporary folder. run()
 * imports it with a fixed "now", and the assertions read the outcome back through the repository
 * and the messages logged under lcPasteImport(). The cases cover content kinds, lists becoming
 * pinboards, a repeated run, date choice, undecodable snippets, store-level failures thrown as
 * PersistenceError, stop flags, payload size bounds and locating the store under HOME. Each TEST_F
 * gets a fresh fixture, so no store or history is shared between tests.
 */
#include "ArchiveBuilder.h"
#include "PasteStoreFixture.h"

#include "Core/Logging.h"
#include "Database/DatabasePool.h"
#include "Database/DatabaseQueue.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "PasteImport/PasteImport.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Persistence/PersistenceError.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <limits>

using namespace quorin;
using namespace quorin::testing;

namespace {

// The plain-text type key, used by text() and as the readable fallback representation in richer
// items.
const QString plainText{PasteboardTypeID::plainText};

// A one-item generator whose only representation is the content as UTF-8 plain text.
GeneratedItem text(const QString &content)
{
    return {{plainText, content.toUtf8()}};
}

// Wraps that single item in an archive, the usual inline payload of a test snippet.
QByteArray archiveOf(const QString &content)
{
    return pasteArchive({text(content)});
}

// Dates are built in UTC so comparisons with imported times do not depend on the machine's zone.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC);
}

// Members are initialised in declaration order, so the temporary folder exists before the store is
// created in it, and the database exists before the repository wraps it.
class PasteImport : public ::testing::Test {
protected:
    QTemporaryDir folder;
    PasteStoreFixture store{folder.filePath(QStringLiteral("Paste"))};
    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);
    // A fixed "now" is the date given to snippets with no usable time, and it lets expectations
    // name that date exactly.
    const QDateTime now = utc(2025, 6, 1, 9, 30);

    PasteImportResult run() { return importFromPaste(store.path(), repository, now); }

    // The largest qint64 is passed as the limit so that every item comes back.
    QList<ClipboardItem> history() { return repository.recentItems(std::numeric_limits<qint64>::max()); }

    // The one history item whose text is `content`.
    ClipboardItem itemWithText(const QString &content)
    {
        for (const ClipboardItem &item : history()) {
            if (item.textContent == content)
                return item;
        }
        // ADD_FAILURE records the miss but lets the test go on, so a fallback item is returned.
        ADD_FAILURE() << "no item " << content.toStdString();
        return history().front();
    }

    QStringList texts(const QList<ClipboardItem> &items)
    {
        QStringList values;
        for (const ClipboardItem &item : items)
            values << item.textContent.value_or(QStringLiteral("<none>"));
        return values;
    }

    // Every pinboard as "name colour: item texts".
    QStringList pinboardContents()
    {
        QStringList contents;
        for (const Pinboard &pinboard : repository.pinboards())
            contents << pinboard.name + u' ' + pinboard.colorHex + QStringLiteral(": ")
                            + texts(repository.items(pinboard.id())).join(u", ");
        return contents;
    }

    // A store with lists: two of the same name, one named like an existing
    // pinboard in another canonical form, the history list, nameless ones.
    void fillListsStore()
    {
        repository.createPinboard(QStringLiteral("Cafe\u0301"), QStringLiteral("#000000"));

        const qint64 alpha = store.addInlineSnippet(archiveOf(QStringLiteral("alpha")));
        const qint64 beta = store.addInlineSnippet(archiveOf(QStringLiteral("beta")));
        const qint64 gamma =
            store.addInlineSnippet(pasteArchive({text(QStringLiteral("gamma 1")), text(QStringLiteral("gamma 2"))}));
        // The log expects this payload to be rejected as "unknown payload prefix 0x7". Being the
        // fourth snippet added, it is named as snippet 4.
        const qint64 broken = store.addSnippet(QByteArray("\x07"));
        const qint64 epsilon = store.addInlineSnippet(archiveOf(QStringLiteral("epsilon")));

        const qint64 abc = store.addList(QStringLiteral("abc"));
        // Only alpha and gamma reach the "abc" pinboard. The broken snippet and the id 999, which
        // has no snippet, are dropped. Of gamma's two items, only "gamma 2" is expected on the
        // pinboard, though both are imported.
        for (const qint64 snippet : {alpha, gamma, broken, qint64(999)})
            store.addMembership(snippet, abc);
        // Two lists named "Work" become one pinboard. beta is a member of both but appears once,
        // and the expected colour is not this list's value.
        const qint64 work = store.addList(QStringLiteral("Work"), QStringLiteral("7E1A"));
        store.addMembership(beta, work);
        const qint64 moreWork = store.addList(QStringLiteral("Work"));
        store.addMembership(epsilon, moreWork);
        store.addMembership(beta, moreWork);
        store.addMembership(alpha, store.addList(QStringLiteral("Caf\u00e9")));
        // The precomposed and decomposed spellings of this name merge into one pinboard holding
        // beta and gamma 2.
        store.addMembership(beta, store.addList(QStringLiteral("R\u00e9sum\u00e9")));
        store.addMembership(gamma, store.addList(QStringLiteral("Re\u0301sume\u0301")));
        // The expected pinboards include no "History", so a list marked this way is not recreated.
        store.addMembership(alpha, store.addList(QStringLiteral("History"), QStringLiteral("sharedPasteboardHistory")));
        // Lists with an empty or a null name make no pinboard.
        store.addMembership(alpha, store.addList(QString()));
        store.addMembership(alpha, store.addList(std::monostate{}));
    }
};

} // namespace

TEST_F(PasteImport, importsEveryKindFromInlineAndExternalPayloads)
{
    const qint64 editor = store.addApplication(QStringLiteral("org.example.editor"));
    const QDateTime copied = utc(2023, 4, 5, 6, 7, 8, 250);
    const struct {
        ContentKind kind;
        GeneratedItem item;
        std::optional<QString> title;
    } kinds[] = {
        {ContentKind::text, text(QStringLiteral("plain words")), std::nullopt},
        {ContentKind::richText,
         {{QStringLiteral("public.rtf"), QByteArrayLiteral("{\\rtf1 bold}")}, {plainText, QByteArrayLiteral("bold")}},
         std::nullopt},
        {ContentKind::link, text(QStringLiteral("https://example.com/page")), QStringLiteral("example.com")},
        {ContentKind::color, text(QStringLiteral("#A1B2C3")), std::nullopt},
        {ContentKind::image, {{QStringLiteral("public.png"), QByteArrayLiteral("\x89PNG\r\n\x1a\n")}}, std::nullopt},
        {ContentKind::file,
         {{QStringLiteral("public.file-url"), QByteArrayLiteral("file:///home/me/report.pdf")},
          {plainText, QByteArrayLiteral("report.pdf")}},
         QStringLiteral("report.pdf")},
    };
    // Each kind is stored twice, once inline and once as an external file, both with the same
    // application and time. That gives 6 items with a copy count of 2 each, rather than 12 items.
    for (const auto &kind : kinds) {
        // The external copy differs by one more representation of a type
        // that is not read.
        GeneratedItem external = kind.item;
        // The extra representation changes the bytes but not the readable content, so both copies
        // land on the same item.
        external.append({QStringLiteral("com.example.private"), QByteArrayLiteral("ignored")});
        store.addSnippet(inlinePayload(pasteArchive({kind.item})), editor, storeTime(copied));
        store.addSnippet(externalPayload(store.writeExternalPayload(pasteArchive({external}))), editor,
                         storeTime(copied));
    }
    // Items with nothing readable are skipped silently.
    store.addInlineSnippet(pasteArchive({{{QStringLiteral("com.example.private"), QByteArrayLiteral("x")}},
                                         {{plainText, QByteArray()}},
                                         text(QStringLiteral("  \n"))}));

    LogCapture log(lcPasteImport());
    // The three counts are the items imported, the pinboards created and a third count, which is 3
    // in the read-only test where items fail to store.
    EXPECT_EQ(run(), (PasteImportResult{6, 0, 0}));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();

    const QList<ClipboardItem> items = history();
    ASSERT_EQ(items.size(), 6);
    for (const auto &kind : kinds) {
        SCOPED_TRACE(contentKindName(kind.kind).toStdString());
        const auto item =
            std::find_if(items.begin(), items.end(), [&](const ClipboardItem &i) { return i.kind == kind.kind; });
        ASSERT_NE(item, items.end());
        EXPECT_EQ(item->title, kind.title);
        EXPECT_EQ(item->sourceBundleID, QStringLiteral("org.example.editor"));
        EXPECT_EQ(item->firstCopiedAt, copied);
        EXPECT_EQ(item->lastCopiedAt, copied);
        // The inline and the external copy hold the same readable content.
        EXPECT_EQ(item->copyCount, 2);
        QList<RawRepresentation> stored;
        // Only the generated item's representations are expected to be stored; the extra type from
        // the external copy is not.
        for (const ItemRepresentation &representation : repository.representations(item->id()))
            stored.append({representation.uti, representation.data});
        QList<RawRepresentation> expected;
        for (const auto &[type, bytes] : kind.item)
            expected.append({type, bytes});
        // The stored list is compared in type order, so the expected list is sorted the same way.
        std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.uti < b.uti; });
        EXPECT_EQ(stored, expected);
    }
}

TEST_F(PasteImport, recreatesListsAsPinboards)
{
    fillListsStore();
    LogCapture log(lcPasteImport());

    EXPECT_EQ(run(), (PasteImportResult{5, 3, 0}));

    EXPECT_EQ(pinboardContents(), (QStringList{
                                      QStringLiteral("Cafe\u0301 #000000: alpha"),
                                      QStringLiteral("abc #AF52DE: alpha, gamma 2"),
                                      QStringLiteral("Work #34C759: beta, epsilon"),
                                      QStringLiteral("R\u00e9sum\u00e9 #FF2D55: beta, gamma 2"),
                                  }));
    EXPECT_EQ(log.messages(),
              QStringList{QStringLiteral("skipping snippet 4: PasteImport: unknown payload prefix 0x7")});
}

TEST_F(PasteImport, secondImportAddsNothing)
{
    fillListsStore();
    LogCapture log(lcPasteImport());
    run();
    const QStringList pinboards = pinboardContents();
    const qint64 itemCount = history().size();

    // A zero result still leaves alpha with a copy count of 2 after the two runs. Pinboards and
    // history size must match the first run exactly.
    EXPECT_EQ(run(), (PasteImportResult{0, 0, 0}));
    EXPECT_EQ(pinboardContents(), pinboards);
    EXPECT_EQ(history().size(), itemCount);
    EXPECT_EQ(itemWithText(QStringLiteral("alpha")).copyCount, 2);
}

TEST_F(PasteImport, datesSnippetsWithTheFirstUsableTime)
{
    const QDateTime stamped = utc(2022, 2, 3, 4, 5, 6);
    const QDateTime created = utc(2020, 1, 1, 12);
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char *name;
        DatabaseValue timestamp;
        DatabaseValue createdAt;
        QDateTime expected;
    } cases[] = {
        {"timestamp", storeTime(stamped), storeTime(created), stamped},
        {"fraction rounded to milliseconds", 12.3456, std::monostate{}, utc(2001, 1, 1, 0, 0, 12, 346)},
        {"whole seconds stored as an integer", qint64(60), std::monostate{}, utc(2001, 1, 1, 0, 1)},
        {"creation at the reference date", std::monostate{}, 0.0, utc(2001, 1, 1)},
        {"neither", std::monostate{}, std::monostate{}, now},
        {"NaN", std::nan(""), storeTime(created), created},
        {"infinity", infinity, storeTime(created), created},
        {"minus infinity", -infinity, storeTime(created), created},
        {"huge", 1.0e300, storeTime(created), created},
        {"after the year 9999", 2.6e11, storeTime(created), created},
        {"before the year 0", -6.4e10, storeTime(created), created},
        {"text", QStringLiteral("yesterday"), storeTime(created), created},
        {"no usable time at all", infinity, QByteArrayLiteral("\x01"), now},
    };
    // Each case's name is also its snippet text, so every case becomes its own item and can be
    // found by name.
    for (const auto &testCase : cases)
        store.addSnippet(inlinePayload(archiveOf(QString::fromUtf8(testCase.name))), std::nullopt, testCase.timestamp,
                         testCase.createdAt);

    EXPECT_EQ(run().itemsImported, qint64(std::size(cases)));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ClipboardItem item = itemWithText(QString::fromUtf8(testCase.name));
        EXPECT_EQ(item.lastCopiedAt, testCase.expected);
        EXPECT_EQ(item.firstCopiedAt, testCase.expected);
    }
}

TEST_F(PasteImport, neverMovesALastCopiedDateBack)
{
    const ID<ClipboardItem> recent =
        repository.upsertByHash(*classify({{plainText, QByteArrayLiteral("hello")}}), std::nullopt, now);
    // The existing "hello" item is dated now. An import dated 2015 raises its copy count to 2 but
    // moves neither date.
    store.addInlineSnippet(archiveOf(QStringLiteral("hello")), storeTime(utc(2015, 1, 1)));
    // Two snippets of one new content: one item, counted once, dated with
    // the later of the two.
    store.addInlineSnippet(archiveOf(QStringLiteral("twice")), storeTime(utc(2020, 5, 5)));
    // The older second snippet does not pull firstCopiedAt back: both dates stay at the 2020 time
    // of the first snippet read.
    store.addInlineSnippet(archiveOf(QStringLiteral("twice")), storeTime(utc(2019, 5, 5)));

    EXPECT_EQ(run(), (PasteImportResult{1, 0, 0}));

    const ClipboardItem hello = *repository.item(recent);
    EXPECT_EQ(hello.lastCopiedAt, now);
    EXPECT_EQ(hello.firstCopiedAt, now);
    EXPECT_EQ(hello.copyCount, 2);
    const ClipboardItem twice = itemWithText(QStringLiteral("twice"));
    EXPECT_EQ(twice.firstCopiedAt, utc(2020, 5, 5));
    EXPECT_EQ(twice.lastCopiedAt, utc(2020, 5, 5));
    EXPECT_EQ(twice.copyCount, 2);
}

TEST_F(PasteImport, logsAndSkipsSnippetsItCannotDecode)
{
    ArchiveBuilder outOfRange;
    // The array points at object 4096, which the archive does not hold.
    outOfRange.setRoot(outOfRange.array({outOfRange.pasteItem(text(QStringLiteral("lost"))), 4096}));
    ArchiveBuilder cycle;
    const quint64 array = cycle.reserveArray();
    // The array lists itself as an element, a cycle that the decoder must not follow forever.
    cycle.setArrayElements(array, {cycle.pasteItem(text(QStringLiteral("lost"))), array});
    cycle.setRoot(array);

    // A missing data row and an empty payload are skipped without any message, so only three
    // messages are expected.
    store.addSnippet(std::nullopt); // no data row
    store.addSnippet(QByteArray()); // empty payload
    const qint64 first = store.addInlineSnippet(outOfRange.binary());
    const qint64 second = store.addInlineSnippet(cycle.xml());
    // A reference that climbs out of the external-data folder is rejected as an unreadable
    // reference, not read.
    const qint64 third = store.addSnippet(externalPayload(QStringLiteral("../../../../../../../../../etc/hosts")));
    store.addInlineSnippet(archiveOf(QStringLiteral("kept")));

    LogCapture log(lcPasteImport());
    // The out-of-range archive in binary form and the cycle in XML form both fail as "not a keyed
    // archive". Only "kept" is imported.
    EXPECT_EQ(run(), (PasteImportResult{1, 0, 0}));
    EXPECT_EQ(texts(history()), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(log.messages(),
              (QStringList{
                  QStringLiteral("skipping snippet %1: PasteImport: not a keyed archive").arg(first),
                  QStringLiteral("skipping snippet %1: PasteImport: not a keyed archive").arg(second),
                  QStringLiteral("skipping snippet %1: PasteImport: unreadable external-data reference").arg(third),
              }));
}

TEST_F(PasteImport, failsWhenTheStoreCannotBeOpenedOrRead)
{
    store.addInlineSnippet(archiveOf(QStringLiteral("never stored")));
    const QString garbage = folder.filePath(QStringLiteral("garbage.db"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("this is not a database at all").repeated(100));
    file.close();

    const auto failure = [&](const QString &path) -> QString {
        try {
            importFromPaste(path, repository, now);
        } catch (const PersistenceError &error) {
            EXPECT_EQ(error.kind(), PersistenceError::Kind::database);
            return error.description();
        }
        return QStringLiteral("no error");
    };
    const QString cannotOpen = QStringLiteral("PasteImport: cannot open store: ");
    const QString cannotRead = QStringLiteral("PasteImport: cannot read ZSNIPPET: ");
    for (const auto &[path, prefix] :
         {std::pair{folder.filePath(QStringLiteral("missing.db")), cannotOpen}, std::pair{garbage, cannotOpen}}) {
        const QString message = failure(path);
        EXPECT_TRUE(message.startsWith(prefix) && message.size() > prefix.size()) << message.toStdString();
    }

    // Without the application table, the snippet query fails. The error names the table, and
    // nothing reaches the history.
    store.execute("DROP TABLE ZAPPLICATION");
    const QString message = failure(store.path());
    EXPECT_TRUE(message.startsWith(cannotRead) && message.contains(QStringLiteral("ZAPPLICATION")))
        << message.toStdString();
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(PasteImport, importsSnippetsWhenTheListTablesAreMissing)
{
    store.addMembership(store.addInlineSnippet(archiveOf(QStringLiteral("kept"))),
                        store.addList(QStringLiteral("abc")));
    // With the membership table gone, snippets still import. The list step is skipped with one
    // message, and no pinboard is made.
    store.execute("DROP TABLE Z_6LISTS");

    LogCapture log(lcPasteImport());
    EXPECT_EQ(run(), (PasteImportResult{1, 0, 0}));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().startsWith(QStringLiteral("skipping pinboards, structural surprise: ")))
        << log.messages().front().toStdString();
    EXPECT_TRUE(repository.pinboards().isEmpty());
}

TEST_F(PasteImport, readOnlyHistoryReportsEveryFailedItem)
{
    const QString historyPath = folder.filePath(QStringLiteral("history.sqlite"));
    {
        auto writable = DatabasePool::open(historyPath, AppDatabase::configuration());
        AppDatabase::migrator().migrate(*writable);
    }
    DatabaseConfiguration readOnly = AppDatabase::configuration();
    readOnly.readOnly = true;
    const ClipboardRepository readOnlyHistory = ClipboardRepository::live(DatabaseQueue::open(historyPath, readOnly));

    const qint64 first =
        store.addInlineSnippet(pasteArchive({text(QStringLiteral("one")), text(QStringLiteral("two"))}));
    const qint64 second = store.addInlineSnippet(archiveOf(QStringLiteral("three")));
    // A list of snippets none of which was stored makes no pinboard; an empty
    // one is made.
    store.addMembership(second, store.addList(QStringLiteral("abc")));
    store.addList(QStringLiteral("empty"));

    LogCapture log(lcPasteImport());
    // Each failed item is counted in the third field: two from the first snippet and one from the
    // second. The first two messages both name the first snippet.
    EXPECT_EQ(importFromPaste(store.path(), readOnlyHistory, now), (PasteImportResult{0, 0, 3}));
    const QStringList messages = log.messages();
    ASSERT_EQ(messages.size(), 4) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("cannot store an item of snippet %1: ").arg(first)));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("cannot store an item of snippet %1: ").arg(first)));
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("cannot store an item of snippet %1: ").arg(second)));
    // The "abc" list, none of whose snippets were stored, makes no attempt and no message. Only
    // the empty list's creation is tried, and it fails.
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("cannot create pinboard for list ")));
    // The detail text comes from the database error raised on a read-only connection.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("readonly"))) << messages[0].toStdString();
}

TEST(LocatePasteStore, findsTheFirstCandidateThatExists)
{
    // The candidate checked first. When both candidates exist it wins, so the cases list the
    // container path second.
    const QString applicationSupport = QStringLiteral("Library/Application Support/com.wiheads.paste/Paste.db");
    const QString container =
        QStringLiteral("Library/Containers/com.wiheads.paste/Data/Library/Application Support/Paste/Paste.db");
    const struct {
        const char *name;
        QStringList files;
        QStringList links;
        std::optional<QString> found;
    } cases[] = {
        {"neither", {}, {}, std::nullopt},
        {"container only", {container}, {}, container},
        {"both", {container, applicationSupport}, {}, applicationSupport},
        {"a dangling link counts", {container}, {applicationSupport}, applicationSupport},
        {"a folder counts", {container, applicationSupport + QStringLiteral("/inside")}, {}, applicationSupport},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir home;
        // HOME points at a fresh folder for each case, so only the files made here can be found.
        ScopedEnvironment environment("HOME", home.path());
        for (const QString &file : testCase.files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(home.filePath(file)).path()));
            // Opening for writing creates an empty file, enough for the path to exist.
            QFile(home.filePath(file)).open(QIODevice::WriteOnly);
        }
        for (const QString &link : testCase.links) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(home.filePath(link)).path()));
            // The link's target "nowhere" is never created, so the link dangles. The case still
            // expects it to be found.
            ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("nowhere")), home.filePath(link)));
        }
        const std::optional<QString> expected =
            testCase.found ? std::optional(home.filePath(*testCase.found)) : std::nullopt;
        EXPECT_EQ(locatePasteStore(), expected);
    }
}

namespace {

TEST_F(PasteImport, AStopFlagEndsTheRunBeforeTheNextSnippetAndKeepsWhatWasStored)
{
    store.addInlineSnippet(archiveOf(QStringLiteral("first")));
    store.addInlineSnippet(archiveOf(QStringLiteral("second")));
    store.addInlineSnippet(archiveOf(QStringLiteral("third")));
    store.addMembership(store.addInlineSnippet(archiveOf(QStringLiteral("listed"))),
                        store.addList(QStringLiteral("L")));

    {
        // A stop raised before the run leaves both history and pinboards empty and returns an
        // all-zero result.
        std::atomic<bool> stop = true;
        const PasteImportResult result = importFromPaste(store.path(), repository, now, stop);
        EXPECT_EQ(result, PasteImportResult{});
        EXPECT_TRUE(history().isEmpty());
        EXPECT_TRUE(repository.pinboards().isEmpty());
    }

    // Raised once the first snippet's item is stored.
    std::atomic<bool> stop = false;
    // The copy keeps the repository's other functions and replaces only upsertByHash. It calls the
    // fixture's original and then raises the stop, so the run ends after the first item is stored.
    ClipboardRepository raising = repository;
    raising.upsertByHash = [this, &stop](const ClassifiedContent &content, const std::optional<QString> &source,
                                         const QDateTime &date) {
        const ID<ClipboardItem> id = repository.upsertByHash(content, source, date);
        stop = true;
        return id;
    };
    const PasteImportResult result = importFromPaste(store.path(), raising, now, stop);
    EXPECT_EQ(result.itemsImported, 1);
    EXPECT_EQ(result.pinboardsCreated, 0);
    EXPECT_EQ(texts(history()), QStringList{QStringLiteral("first")});
    // The listed snippet is never reached, and the list step does not run after a stop.
    EXPECT_TRUE(repository.pinboards().isEmpty());
}

// Bytes this process has read from files so far.
qint64 bytesReadSoFar()
{
    // This file exists on Linux only. Elsewhere the function returns 0, and the read bound below
    // then checks nothing.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

TEST_F(PasteImport, PayloadsLargerThanTheBoundAreSkippedByTheirSizeBeforeAnyOfItIsRead)
{
    // A blob one byte over the bound inline, and a sparse file of 1 GiB.
    store.execute(QStringLiteral("INSERT INTO ZSNIPPETDATA (Z_PK, Z_ENT, Z_OPT, ZPASTEBOARDITEMS)"
                                 " VALUES (1000, 7, 1, zeroblob(%1));"
                                 "INSERT INTO ZSNIPPET (Z_PK, Z_ENT, Z_OPT, ZDATA) VALUES (1000, 6, 1, 1000)")
                      .arg(largestPastePayload + 1)
                      .toUtf8()
                      .constData());
    const QString sparse = QStringLiteral("6A0E7C1F-3B2D-4E59-8A7C-0D1E2F3A4B5C");
    QFile file(QDir(store.externalDataFolder()).filePath(sparse));
    // Resizing without writing makes a 1 GiB file whose size the import sees without reading any
    // data.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30));
    file.close();
    const qint64 external = store.addSnippet(externalPayload(sparse));
    store.addInlineSnippet(archiveOf(QStringLiteral("kept")));

    LogCapture log(lcPasteImport());
    const qint64 before = bytesReadSoFar();
    EXPECT_EQ(run(), (PasteImportResult{1, 0, 0}));
    // Reading under 16 MiB shows that both payloads were rejected by their size alone. That is
    // well below the bound plus 1 GiB.
    EXPECT_LT(bytesReadSoFar() - before, qint64(16) << 20) << "the payloads were read";
    EXPECT_EQ(texts(history()), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(log.messages(),
              (QStringList{
                  QStringLiteral("skipping snippet 1000: PasteImport: payload of %1 bytes is larger than %2")
                      .arg(largestPastePayload + 1)
                      .arg(largestPastePayload),
                  QStringLiteral("skipping snippet %1: PasteImport: external payload of 1073741824 bytes is larger "
                                 "than %2: %3")
                      .arg(external)
                      .arg(largestPastePayload)
                      .arg(sparse),
              }));
}

TEST_F(PasteImport, SnippetsAreStoredAsTheyAreReadSoThoseBeforeAFailedReadStay)
{
    for (const char *content : {"first", "second", "third", "fourth"})
        store.addInlineSnippet(archiveOf(QString::fromLatin1(content)));
    // The snippets through a view whose third row cannot be read.
    store.execute("ALTER TABLE ZSNIPPET RENAME TO ZSNIPPETROW;"
                  "CREATE VIEW ZSNIPPET AS SELECT Z_PK, ZDATA, ZSOURCEAPPLICATION, ZCREATEDAT,"
                  " CASE WHEN Z_PK = 3 THEN zeroblob(1 << 30) ELSE ZTIMESTAMP END AS ZTIMESTAMP FROM ZSNIPPETROW");

    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const PersistenceError &error) {
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("PasteImport: cannot read ZSNIPPET: ")))
            << error.description().toStdString();
    }
    // The first two snippets were stored before the failure and stay. The list is sorted because
    // their order is not asserted.
    QStringList stored = texts(history());
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(PasteImport, AListWhoseSnippetsWereAllSkippedMakesNoPinboard)
{
    const qint64 kept = store.addInlineSnippet(archiveOf(QStringLiteral("kept")));
    const qint64 broken = store.addSnippet(QByteArray("\x07"));
    const qint64 nothingReadable =
        store.addInlineSnippet(pasteArchive({{{QStringLiteral("com.example.private"), QByteArrayLiteral("x")}}}));
    const qint64 skipped = store.addList(QStringLiteral("Skipped"));
    // None of this list's members yields an item: an undecodable payload, an item with nothing
    // readable and an id with no snippet.
    for (const qint64 snippet : {broken, nothingReadable, qint64(999)})
        store.addMembership(snippet, skipped);
    const qint64 mixed = store.addList(QStringLiteral("Mixed"));
    store.addMembership(broken, mixed);
    store.addMembership(kept, mixed);
    // The user's own empty list stays a pinboard.
    store.addList(QStringLiteral("Empty"));
    // A hundred lists holding only the broken snippet add no pinboard each, so only Mixed and
    // Empty are created.
    for (int i = 0; i < 100; ++i)
        store.addMembership(broken, store.addList(QStringLiteral("Lost %1").arg(i)));

    LogCapture log(lcPasteImport());
    EXPECT_EQ(run(), (PasteImportResult{1, 2, 0}));
    EXPECT_EQ(pinboardContents(),
              (QStringList{QStringLiteral("Mixed #FF2D55: kept"), QStringLiteral("Empty #FF2D55: ")}));
}

// Raises the stop of the run from inside the statement that reads the store:
// each row of the view below calls it. Should the statement run on long after
// the stop, it ends it with an error and notes so, so that a stop that does
// not end the statement fails the test rather than hangs it.
struct StopFromTheStatement {
    // Shared between the SQL function and the test, because the function receives no user data
    // pointer.
    static inline std::atomic<bool> *stop = nullptr;
    static inline std::atomic<bool> raised = false;
    static inline std::atomic<bool> ranOn = false;

    static void call(sqlite3_context *context, int, sqlite3_value **arguments)
    {
        const sqlite3_int64 row = sqlite3_value_int64(arguments[0]);
        // The stop is raised at row 1000, while the statement is still running.
        if (row == 1000) {
            raised = true;
            *stop = true;
        } else if (row > 10'000'000) {
            ranOn = true;
            sqlite3_result_error(context, "the stop did not end the statement", -1);
            return;
        }
        // Returning 0 filters every row out, so the statement yields no rows and keeps scanning
        // until something interrupts it.
        sqlite3_result_int(context, 0);
    }

    // Every connection opened from now on has the function.
    static int install(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        // Registers a one-argument UTF-8 function with no user data, under the name the view's
        // WHERE clause calls.
        return sqlite3_create_function(db, "quorin_test_raise_stop", 1, SQLITE_UTF8, nullptr, &call, nullptr, nullptr);
    }
};

// A store whose snippets never end: the stop, raised while the statement
// runs (as at quit, from another thread), ends it.
TEST_F(PasteImport, AStopEndsAReadOfTheStoreThatWouldNeverEnd)
{
    // The recursive CTE counts forever. Every row has null columns and goes through the function,
    // which never lets one pass.
    store.execute("DROP TABLE ZSNIPPET;"
                  "CREATE VIEW ZSNIPPET AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
                  " SELECT n AS Z_PK, NULL AS ZDATA, NULL AS ZSOURCEAPPLICATION, NULL AS ZTIMESTAMP,"
                  " NULL AS ZCREATEDAT FROM r WHERE quorin_test_raise_stop(n)");

    std::atomic<bool> stop = false;
    StopFromTheStatement::stop = &stop;
    // sqlite3_auto_extension takes a function pointer of type void(void), so the entry point is
    // cast to that type.
    const auto install = reinterpret_cast<void (*)()>(&StopFromTheStatement::install);
    ASSERT_EQ(sqlite3_auto_extension(install), SQLITE_OK);
    const PasteImportResult result = importFromPaste(store.path(), repository, now, stop);
    // Cancelled right after the run, so that connections opened later in this process do not get
    // the function.
    sqlite3_cancel_auto_extension(install);
    // No row ever reaches the import, so an empty result plus raised and not ranOn shows that the
    // stop itself ended the statement.
    EXPECT_EQ(result, PasteImportResult{});
    EXPECT_TRUE(StopFromTheStatement::raised) << "the statement ran";
    EXPECT_FALSE(StopFromTheStatement::ranOn) << "the stop ended it";
}

} // namespace
