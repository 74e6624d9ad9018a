// The ingest pipeline over an in-memory history with the live link-metadata
// client, whose fetcher reaches a loopback server through the test seam.
#include "CaptureFeature/IngestPipeline.h"
#include "ClientsLive/Text/SummaryClientLive.h"
#include "ClientsLive/Web/LinkMetadataClientLive.h"
#include "Core/ManualClock.h"
#include "Domain/PasteboardTypeID.h"
#include "Net/HttpFetcher.h"
#include "Persistence/AppDatabase.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;

// Each test builds its own pipeline over a fresh database in a temporary data directory. The
// thumbnail and OCR clients answer nothing, so the link preview is the only network work the
// pipeline does.
class LinkMetadataIngestTest : public ::testing::Test {
protected:
    LinkMetadataIngestTest()
    {
        // The page's image path is relative and its title carries an HTML entity, so the first
        // test checks both resolution against the page address and entity decoding.
        server.server().Get("/article", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"(<html><head>
                <meta property="og:title" content="Loopback &amp; article">
                <meta name="description" content="What the article says.">
                <meta property="og:image" content="/images/cover.png">
                <meta property="og:site_name" content="Quorin Test">
                </head></html>)",
                                 "text/html; charset=utf-8");
        });
    }

    // Starts the server and keeps the fetcher in a member. This lets a test stop the fetcher while
    // a link task is still running inside the pipeline.
    std::unique_ptr<IngestPipeline> pipeline(HttpTestSeam seam)
    {
        server.start();
        fetcher = std::make_shared<HttpFetcher>(std::move(seam));
        return std::make_unique<IngestPipeline>(IngestPipeline::Parameters{
            .repository = repository,
            .thumbnail = ThumbnailClient{[](const ByteSource &, int, const CancellationToken &) {
                return std::optional<QByteArray>();
            }},
            .ocr = OCRClient{[](const ByteSource &, const CancellationToken &) { return std::optional<QString>(); }},
            .summary = liveSummaryClient(),
            .linkMetadata = liveLinkMetadataClient(fetcher),
            .preferences =
                [] {
                    return CapturePreferences{.ignoreRules = {true, true, {}},
                                              .historyCapacity = HistoryCapacity::unlimited};
                },
            .clock = clock,
        });
    }

    HttpTestSeam seam()
    {
        // Both the test host and localhost at the server's port lead to the loopback server. So a
        // localhost link would have been answered had it been fetched, and only the request count
        // tells refusal apart from an empty page.
        return testing::loopbackSeam({{QStringLiteral("pages.quorin.test:80"), server.endpoint()},
                                      {QStringLiteral("localhost:%1").arg(server.port()), server.endpoint()}});
    }

    // Builds a capture holding one plain-text representation of the given text, which the tests
    // expect the pipeline to classify as a link when the text is an address.
    static RawCapture copied(const QString &text)
    {
        const QString type = QString(PasteboardTypeID::plainText);
        return RawCapture({{type, text.toUtf8()}}, std::nullopt, 1, {type});
    }

    // The capture as stored, once the pipeline has stored it.
    static std::optional<IngestedCapture> ingested(IngestPipeline &pipeline, const RawCapture &capture)
    {
        const QFuture<std::optional<IngestedCapture>> stored = pipeline.ingest(capture);
        // qWaitFor keeps the event loop running up to QTest's default timeout. result() is read
        // only if the future finished, so a stalled ingest fails the expectation instead of
        // blocking the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored.isFinished(); }));
        return stored.isFinished() ? stored.result() : std::nullopt;
    }

    // Reads the item back from the repository by the identifier the ingest returned.
    ClipboardItem stored(const IngestedCapture &capture) { return repository.item(capture.itemID).value(); }

    QTemporaryDir data;
    // Declared after the temporary directory and before the repository, so the database opens
    // under the test's own data home. Member order sets the order of construction.
    const testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", data.path()};
    const ClipboardRepository repository = ClipboardRepository::live(AppDatabase::appDatabase(true));
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::LoopbackHttpServer server;
    std::shared_ptr<HttpFetcher> fetcher;
};

TEST_F(LinkMetadataIngestTest, ACopiedLinkGetsItsPagesPreview)
{
    const std::unique_ptr<IngestPipeline> ingest = pipeline(seam());
    const std::optional<IngestedCapture> link =
        ingested(*ingest, copied(QStringLiteral("http://pages.quorin.test/article")));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->content.kind, ContentKind::link);
    // The metadata is read only once the pipeline is idle, so work the ingest started has had its
    // chance to write it.
    ingest->waitUntilIdle();
    const ClipboardItem item = stored(*link);
    // The ampersand entity comes back decoded.
    EXPECT_EQ(item.linkTitle, QStringLiteral("Loopback & article"));
    EXPECT_EQ(item.linkDescription, QStringLiteral("What the article says."));
    // The relative image path is resolved against the page's address.
    EXPECT_EQ(item.linkImageURL, QStringLiteral("http://pages.quorin.test/images/cover.png"));
    EXPECT_EQ(item.linkSiteName, QStringLiteral("Quorin Test"));
}

TEST_F(LinkMetadataIngestTest, ALinkToThisMachineIsNeverFetched)
{
    const std::unique_ptr<IngestPipeline> ingest = pipeline(seam());
    const std::optional<IngestedCapture> link =
        ingested(*ingest, copied(QStringLiteral("http://localhost:%1/article").arg(server.port())));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->content.kind, ContentKind::link);
    ingest->waitUntilIdle();
    const ClipboardItem item = stored(*link);
    // No preview field is set, and with localhost mapped to the live server, zero requests shows
    // the link was refused before any connection was made.
    EXPECT_FALSE(item.linkTitle || item.linkDescription || item.linkImageURL || item.linkSiteName);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LinkMetadataIngestTest, StoppingTheFetcherEndsTheLinkTaskUnderWay)
{
    server.server().Get(
        "/drip", [this](const httplib::Request &, httplib::Response &response) { server.sendSlowly(response, 100ms); });
    HttpTestSeam patient = seam();
    // A ten-minute deadline keeps the fetcher's own timeout out of reach, so only stop() can end
    // the dripping response.
    patient.deadline = 600s;
    const std::unique_ptr<IngestPipeline> ingest = pipeline(patient);
    const std::optional<IngestedCapture> link =
        ingested(*ingest, copied(QStringLiteral("http://pages.quorin.test/drip")));
    ASSERT_TRUE(link);
    // Waiting for the first request makes sure the link task is under way before the fetcher
    // stops.
    server.waitForRequests(1);
    fetcher->stop();
    // After the stop, shutdown must complete and the item keeps no title, since the cut-off fetch
    // gave no page.
    ingest->shutdown();
    EXPECT_FALSE(stored(*link).linkTitle);
}

} // namespace
} // namespace quorin
