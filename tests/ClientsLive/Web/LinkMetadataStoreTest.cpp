/*
 * Tests the link metadata store. It asks the page fetch first and asks the system preview only
 * when the page answer fails or is not complete. It merges the two answers field by field, and it
 * remembers both answers and failures within byte budgets. The fake fetch functions count calls,
 * record the links they were asked for, and can be held, so the tests can check how often each
 * source is reached. Preview images go to a link image store over a temporary directory. A last
 * test checks the merge rule on its own.
 */
#include "ClientsLive/Web/LinkMetadataStore.h"

#include "ClientsLive/Web/LinkMetadataClientLive.h"
#include "ClientsLive/Web/LinkPageParser.h"
#include "ClientsLive/Web/WebTestSupport.h"
#include "Core/ManualClock.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace quorin {
namespace {

using testing::FakeFetch;

const QUrl link(QStringLiteral("https://www.example.com/story"));
const QUrl otherLink(QStringLiteral("https://blog.example.org/post"));

// Wraps a literal as the optional text a metadata field holds.
std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

// An encoded 8 by 8 PNG used as the preview's image bytes; comparisons use the exact bytes.
QByteArray png()
{
    return testing::encoded(testing::halves(QSize(8, 8)), "png");
}

class LinkMetadataStoreTest : public ::testing::Test {
protected:
    LinkMetadataStoreTest()
    {
        // The default page answer has a title and an image but no description or site name. The
        // first test shows this still counts as complete, because the preview is never asked.
        page.answer = [](const QUrl &) {
            return std::optional(LinkMetadata{text("Page title"), {}, text("https://cdn.example.com/p.png"), {}});
        };
        preview.answer = [](const QUrl &) {
            return std::optional(SystemLinkPreview{{text("Preview title"), {}, {}, text("example.com")}, png()});
        };
    }

    // Defaults to the store's own budgets; tests pass small budgets to force eviction.
    std::shared_ptr<LinkMetadataStore> makeStore(qint64 memoryBytes = LinkMetadataStore::memoryBudget,
                                                 qint64 failedBytes = LinkMetadataStore::failedBudget)
    {
        return std::make_shared<LinkMetadataStore>(page.function(), preview.function(), images, memoryBytes,
                                                   failedBytes);
    }

    QTemporaryDir root;
    FakeFetch<QByteArray> imageFetch;
    // The image store's fetch is a counting fake, so a zero count proves that an image came from
    // the preview rather than from a download.
    const std::shared_ptr<LinkImageStore> images = std::make_shared<LinkImageStore>(
        root.path(), std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc().addSecs(60)), imageFetch.function());
    FakeFetch<LinkMetadata> page;
    FakeFetch<SystemLinkPreview> preview;
};

TEST_F(LinkMetadataStoreTest, ACompletePageNeedsNoPreviewAndIsRemembered)
{
    const std::shared_ptr<LinkMetadataStore> store = makeStore();
    const LinkMetadata expected{text("Page title"), {}, text("https://cdn.example.com/p.png"), {}};
    EXPECT_EQ(store->metadata(link), expected);
    // The second call is served from memory: the page fetch count stays at one.
    EXPECT_EQ(store->metadata(link), expected);
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(preview.count(), 0);
}

TEST_F(LinkMetadataStoreTest, APageWithoutImageIsMergedWithThePreview)
{
    // The page's only image is refused by the public-address rule.
    page.answer = [](const QUrl &) {
        return parseLinkMetadata(
            QStringLiteral(
                R"(<meta property="og:title" content="Page title"><meta property="og:image" content="http://127.0.0.1/x.png">)"),
            link);
    };
    const std::shared_ptr<LinkMetadataStore> store = makeStore();
    // The page's title wins; the preview fills the site name.
    EXPECT_EQ(store->metadata(link), (LinkMetadata{text("Page title"), {}, {}, text("example.com")}));
    // asked() lists every link the preview was called with, so this also shows it ran exactly
    // once.
    EXPECT_EQ(preview.asked(), QList{link});

    // The preview's image went to the image store under the link.
    const LinkMetadataClient client = linkMetadataClient(store, images);
    // The image call finds the preview's bytes saved under the link, so no image download is
    // needed.
    EXPECT_EQ(client.image(link, std::nullopt), png());
    EXPECT_EQ(imageFetch.count(), 0);
}

TEST_F(LinkMetadataStoreTest, AFailedPageLeavesThePreview)
{
    page.answer = [](const QUrl &) { return std::nullopt; };
    preview.answer = [](const QUrl &) {
        return std::optional(SystemLinkPreview{{text("Preview title"), {}, {}, text("example.com")}, std::nullopt});
    };
    EXPECT_EQ(makeStore()->metadata(link), (LinkMetadata{text("Preview title"), {}, {}, text("example.com")}));
    // A preview without an image stores nothing under the link.
    EXPECT_EQ(images->cachedImage(link), std::nullopt);
}

TEST_F(LinkMetadataStoreTest, ALinkWithoutAnyAnswerFailsForTheRun)
{
    page.answer = [](const QUrl &) { return std::nullopt; };
    preview.answer = [](const QUrl &) { return std::nullopt; };
    const std::shared_ptr<LinkMetadataStore> store = makeStore();
    EXPECT_EQ(store->metadata(link), std::nullopt);
    // The failure is remembered for the run, so neither source is called a second time.
    EXPECT_EQ(store->metadata(link), std::nullopt);
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(preview.count(), 1);
}

TEST_F(LinkMetadataStoreTest, AnswersAndFailuresAreBoundedByBytes)
{
    // Room for one answer: a second pushes the first out, which is fetched again.
    const std::shared_ptr<LinkMetadataStore> small = makeStore(250, 4096);
    EXPECT_TRUE(small->metadata(link));
    EXPECT_TRUE(small->metadata(otherLink));
    EXPECT_TRUE(small->metadata(otherLink));
    // The second call for otherLink is served from memory, which leaves two fetches so far.
    EXPECT_EQ(page.count(), 2);
    EXPECT_TRUE(small->metadata(link));
    // Asking for the first link again costs a third fetch, because it was pushed out.
    EXPECT_EQ(page.count(), 3);

    page.answer = [](const QUrl &) { return std::nullopt; };
    preview.answer = [](const QUrl &) { return std::nullopt; };
    // The failure budget is 64 plus two bytes per character of the second link. Both links are 29
    // characters long, giving 64 + 58 = 122 bytes, which the test relies on to hold one remembered
    // failure but not two.
    const std::shared_ptr<LinkMetadataStore> failing = makeStore(4096, 64 + otherLink.toString().size() * 2);
    EXPECT_FALSE(failing->metadata(link));
    EXPECT_FALSE(failing->metadata(otherLink)); // pushes the first failure out
    EXPECT_FALSE(failing->metadata(link));
    // The page fake still counts the first store's three fetches, and each of the three calls here
    // fetches again, making six. So the first link's failure was pushed out and fetched anew.
    EXPECT_EQ(page.count(), 6);
}

TEST_F(LinkMetadataStoreTest, OtherLinksAreServedWhileAFetchWaits)
{
    const std::shared_ptr<LinkMetadataStore> store = makeStore();
    ASSERT_TRUE(store->metadata(link));
    // From here on, page fetches block until release(), while the answer for link stays
    // remembered.
    page.hold();
    // Together with the earlier fetch, the two async requests make the three calls waited for
    // below. So two requests for one link are not joined into one fetch.
    std::future<std::optional<LinkMetadata>> first =
        std::async(std::launch::async, [&store] { return store->metadata(otherLink); });
    std::future<std::optional<LinkMetadata>> second =
        std::async(std::launch::async, [&store] { return store->metadata(otherLink); });
    // Two requests for one link fetch at once; a remembered link answers meanwhile.
    page.waitForCalls(3);
    // Answered while both fetches for otherLink are blocked, so a waiting fetch does not hold up
    // lookups of remembered links.
    EXPECT_TRUE(store->metadata(link));
    page.release();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(LinkMetadataMerge, FieldByFieldFirstWins)
{
    const LinkMetadata first{text("A"), {}, text("https://a/i.png"), {}};
    const LinkMetadata second{text("B"), text("Bd"), text("https://b/i.png"), text("b")};
    // Each field comes from the first argument when present there, otherwise from the second.
    EXPECT_EQ(mergedLinkMetadata(first, second),
              (LinkMetadata{text("A"), text("Bd"), text("https://a/i.png"), text("b")}));
    EXPECT_EQ(mergedLinkMetadata(std::nullopt, second), second);
    EXPECT_EQ(mergedLinkMetadata(first, std::nullopt), first);
    // An absent first and an all-empty second give no metadata at all, not an empty record.
    EXPECT_EQ(mergedLinkMetadata(std::nullopt, LinkMetadata{}), std::nullopt);
    // An empty text is present.
    EXPECT_EQ(mergedLinkMetadata(LinkMetadata{text(""), {}, {}, {}}, second)->title, text(""));
}

} // namespace
} // namespace quorin
