/*
 * Checks ranked full-text search and the structured search that filters by kind, source
 * application, pinning and copy time and may add a match. RankedSearch stores four texts whose
 * rank order differs from both insertion order and recency order. StructuredSearchTest runs one
 * table of filters over five items twice. The first run uses a new history. The second uses a
 * history filled while its schema stood at an earlier migration and then migrated the rest of the
 * way, so both must answer alike.
 */
#include "Database/DatabaseMigrator.h"
#include "Database/DatabaseQueue.h"
#include "RepositoryFixture.h"
#include "support/QtPrinters.h"

#include <algorithm>

using namespace quorin;
using namespace quorin::testing;

namespace {

using ItemID = ID<ClipboardItem>;

// Sorts a copy. It is used where rows come in rank order, so only their set can be compared with a
// newest-first list.
QStringList sorted(QStringList values)
{
    values.sort();
    return values;
}

class RankedSearch : public RepositoryTest {
protected:
    void SetUp() override
    {
        // Stored so that neither insertion nor recency order is the rank order.
        store(u"apple banana cherry dates elderberry figs grape"_qs, 400);
        store(u"apple"_qs, 100);
        store(u"banana"_qs, 300);
        store(u"apple apple apple"_qs, 200);
    }

    ItemID store(const QString &text, qint64 seconds)
    {
        return repository.upsertByHash(plainText(text), std::nullopt, at(seconds));
    }
};

TEST_F(RankedSearch, BestMatchComesFirstAndTheLimitApplies)
{
    const QStringList ranked{u"apple apple apple"_qs, u"apple"_qs,
                             u"apple banana cherry dates elderberry figs grape"_qs};
    EXPECT_EQ(texts(repository.search(u"apple"_qs, 10)), ranked);
    EXPECT_EQ(texts(repository.search(u"apple"_qs, 2)), ranked.first(2));
    // A negative limit keeps every match and zero keeps none. A word that no item holds gives an
    // empty list, not an error.
    EXPECT_EQ(texts(repository.search(u"apple"_qs, -1)), ranked);
    EXPECT_TRUE(repository.search(u"apple"_qs, 0).isEmpty());
    EXPECT_TRUE(repository.search(u"kiwi"_qs, 10).isEmpty());

    // Without filters the structured search ranks exactly like the plain one.
    EXPECT_EQ(repository.searchStructured({}, u"apple"_qs, 10), repository.search(u"apple"_qs, 10));
    // Without a match or filters it lists the newest items, like recentItems.
    EXPECT_EQ(repository.searchStructured({}, std::nullopt, 3), repository.recentItems(3));
}

TEST_F(RankedSearch, MatchExpressionsAreBoundNeverSpliced)
{
    // The lone quote makes a malformed match expression, which reaches the database as it is and
    // fails there with a database error.
    const auto error = failure([&] { repository.search(u"\"apple"_qs, 10); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), PersistenceError::Kind::database);
    // Text that would end the statement if it were spliced in is just a phrase.
    EXPECT_TRUE(repository.search(u"\"x'); DELETE FROM clipboardItems; --\""_qs, 10).isEmpty());
    // All four items remain, so the text above ran no statement.
    EXPECT_EQ(repository.recentItems(-1).size(), 4);
    // The expressions the query parser builds are always well formed.
    EXPECT_EQ(texts(repository.search(ftsQuery(u"ban\"ana"_qs).value(), 10)), QStringList());
    EXPECT_EQ(repository.search(ftsQuery(u"app"_qs).value(), 10).size(), 3);
}

TEST_F(RankedSearch, OnlyTheIndexedColumnsAreSearched)
{
    const ItemID picture = repository.upsertByHash(image(), std::nullopt, at(500));
    // The fields are, in order: title, description, image URL and site name. "zebra" appears only
    // in the image URL, which is not searched.
    repository.updateLinkMetadata(picture, {u"Heron"_qs, u"Ibis"_qs, u"http://localhost/zebra.png"_qs, u"Okapi"_qs});
    repository.renameItem(picture, u"Walrus"_qs);
    repository.updateSummary(picture, u"Narwhal"_qs);
    // Each word is looked for in lower case while it is stored capitalised, so matching ignores
    // case.
    for (const QString &word : {u"heron"_qs, u"ibis"_qs, u"okapi"_qs, u"walrus"_qs, u"narwhal"_qs})
        EXPECT_EQ(repository.search(word, 10).size(), 1) << word.toStdString();
    EXPECT_TRUE(repository.search(u"zebra"_qs, 10).isEmpty());
}

// Five items that differ in kind, source, time and pinning, each holding the
// word "common"; stored in a new history, or in one whose schema is that of
// the version before the recency index turned ascending, then opened by this
// one (the user's history from before an update).
class StructuredSearchTest : public RepositoryTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // When true, the items are stored while the schema stands at v4_link_metadata, and the
        // remaining migrations run after them.
        const bool storedBeforeTheLastMigration = GetParam();
        const DatabaseMigrator migrator = AppDatabase::migrator();
        if (storedBeforeTheLastMigration) {
            database = DatabaseQueue::inMemory(AppDatabase::configuration());
            migrator.migrate(*database, u"v4_link_metadata"_qs);
            // Today's repository keeps each item's types, and the deletions
            // it has recorded, in tables later migrations make: they are made
            // here as those migrations make them.
            database->write([](Connection &db) {
                db.executeScript(R"(CREATE TABLE "itemRepresentationTypes" (
  "itemID" TEXT PRIMARY KEY NOT NULL REFERENCES "clipboardItems"("id") ON DELETE CASCADE ON UPDATE CASCADE,
  "types" TEXT NOT NULL,
  "lastRowid" INTEGER NOT NULL
) STRICT)");
                db.executeScript(R"(CREATE TABLE "pendingDeletions" (
  "itemID" TEXT PRIMARY KEY NOT NULL REFERENCES "clipboardItems"("id") ON DELETE CASCADE ON UPDATE CASCADE
) STRICT)");
            });
            // Replaces the fixture's repository, so every write below meets the older schema.
            repository = ClipboardRepository::live(database);
        }
        const ItemID alpha = repository.upsertByHash(plainText(u"common alpha"_qs), u"org.gnome.Gedit"_qs, at(100));
        repository.upsertByHash(plainText(u"common beta"_qs), u"com.apple.Safari"_qs, at(200));
        // Recognised text gives the image its "common" match. True means this was the image's
        // first recognised text.
        const ItemID gamma = repository.upsertByHash(image(), std::nullopt, at(300));
        ASSERT_TRUE(repository.updateImageOCR(gamma, u"common gamma"_qs, u"common gamma"_qs, 12));
        repository.upsertByHash(plainText(u"https://common.example.com"_qs), u"org.mozilla.firefox"_qs, at(400));
        repository.upsertByHash(plainText(u"common delta"_qs), std::nullopt, at(500));
        // On two pinboards, listed once.
        for (const QString &name : {u"One"_qs, u"Two"_qs})
            repository.addToPinboard(alpha, repository.createPinboard(name, u"#000000"_qs).id());
        if (storedBeforeTheLastMigration) {
            migrator.migrate(*database);
            // Afterwards every registered migration must be recorded as applied, as in a new
            // history.
            ASSERT_EQ(DatabaseMigrator::appliedIdentifiers(*database), migrator.registeredIdentifiers());
        }
    }
};

INSTANTIATE_TEST_SUITE_P(History, StructuredSearchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "storedBeforeTheLastMigration" : "new";
                         });

TEST_P(StructuredSearchTest, EachFilterWithAndWithoutAMatch)
{
    const QString alpha = u"common alpha"_qs, beta = u"common beta"_qs, gamma = u"common gamma"_qs,
                  link = u"https://common.example.com"_qs, delta = u"common delta"_qs;
    struct Case {
        const char *name;
        StructuredSearch query;
        QStringList newestFirst;
    };
    // Builds a query from the defaults with one change applied, so each case names only the
    // filters it sets.
    const auto search = [](auto change) {
        StructuredSearch query;
        change(query);
        return query;
    };
    // Rows are expected newest first. "safari" finds com.apple.Safari, so case is ignored. "o"
    // occurs in every stored bundle identifier, so only the items without a source drop out.
    // "org_gnome" finds the org.gnome.Gedit item because the underscore acts as a LIKE wildcard
    // for the dot. "%" matches any source but no sourceless item. The item copied at 300 fails
    // "before 300" and passes "after 300".
    const std::vector<Case> cases{
        {"no filter", {}, {delta, link, gamma, beta, alpha}},
        {"kind text", search([](auto &q) { q.kind = ContentKind::text; }), {delta, beta, alpha}},
        {"kind image", search([](auto &q) { q.kind = ContentKind::image; }), {gamma}},
        {"kind file", search([](auto &q) { q.kind = ContentKind::file; }), {}},
        {"app, any case", search([](auto &q) { q.appBundleFragment = u"safari"_qs; }), {beta}},
        {"app, no source never matches", search([](auto &q) { q.appBundleFragment = u"o"_qs; }), {link, beta, alpha}},
        {"app, LIKE wildcard", search([](auto &q) { q.appBundleFragment = u"org_gnome"_qs; }), {alpha}},
        {"app, only wildcards", search([](auto &q) { q.appBundleFragment = u"%"_qs; }), {link, beta, alpha}},
        {"pinned", search([](auto &q) { q.pinned = true; }), {alpha}},
        {"unpinned", search([](auto &q) { q.pinned = false; }), {delta, link, gamma, beta}},
        {"before is strict", search([](auto &q) { q.before = at(300); }), {beta, alpha}},
        {"after is inclusive", search([](auto &q) { q.after = at(300); }), {delta, link, gamma}},
        {"after later than before",
         search([](auto &q) {
             // An empty range gives no rows, not an error.
             q.after = at(400);
             q.before = at(300);
         }),
         {}},
        {"all together",
         search([](auto &q) {
             // Kind text drops the image and the link, unpinned drops alpha, and "apple" matches
             // only the Safari bundle identifier, which leaves beta.
             q.kind = ContentKind::text;
             q.pinned = false;
             q.after = at(150);
             q.before = at(600);
             q.appBundleFragment = u"apple"_qs;
         }),
         {beta}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a match, rows come newest first. With "common", which all five items hold, rows
        // come by rank, so that check compares sorted lists. A limit of 1 keeps only the newest
        // row, or nothing for an empty case.
        EXPECT_EQ(texts(repository.searchStructured(c.query, std::nullopt, 10)), c.newestFirst);
        EXPECT_EQ(sorted(texts(repository.searchStructured(c.query, u"common"_qs, 10))), sorted(c.newestFirst));
        EXPECT_EQ(texts(repository.searchStructured(c.query, std::nullopt, 1)), c.newestFirst.mid(0, 1));
    }
    // The match narrows the filtered rows further.
    StructuredSearch textOnly;
    textOnly.kind = ContentKind::text;
    EXPECT_EQ(texts(repository.searchStructured(textOnly, u"beta"_qs, 10)), QStringList{beta});
    // "gamma" is held only by the image, which the kind filter excludes before the match applies.
    EXPECT_TRUE(repository.searchStructured(textOnly, u"gamma"_qs, 10).isEmpty());
}

} // namespace
