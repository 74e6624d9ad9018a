/*
 * Times parseLinkMetadata on generated pages, some with unclosed or oversized markup, and times a
 * full fetch plus parse of a page served by a loopback HTTP server. The parse benchmarks receive a
 * page factory through BENCHMARK_CAPTURE. The fetch benchmarks route a test host name to the local
 * server. main creates a QCoreApplication before running the benchmarks.
 */
#include "ClientsLive/Web/LinkPageFetch.h"
#include "ClientsLive/Web/LinkPageParser.h"
#include "Net/HttpFetcher.h"
#include "support/LinkPages.h"
#include "support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace quorin;

// The page address handed to every parse.
const QUrl base(QStringLiteral("https://www.example.com/articles/page.html"));

void parse(benchmark::State &state, QString (*makePage)())
{
    // The page is built once, outside the timed loop.
    const QString page = makePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseLinkMetadata(page, base));
    // Bytes are counted in UTF-16: a page of 1,000 QChars counts as 2,000 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * page.size() * qint64(sizeof(QChar)));
}

BENCHMARK_CAPTURE(parse, manyMetaTags, &testing::LinkPages::manyMetaTags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, unclosedMetaTags, &testing::LinkPages::unclosedMetaTags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, unclosedTitle, &testing::LinkPages::unclosedTitle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, titleStarts, &testing::LinkPages::titleStarts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, longAttributeName, &testing::LinkPages::longAttributeName)->Unit(benchmark::kMillisecond);

QString closedMetaTags()
{
    // Closing the final tag turns the unclosed meta tags into one tag carrying many attributes.
    return testing::LinkPages::unclosedMetaTags() + u'>';
}
BENCHMARK_CAPTURE(parse, oneTagOfManyAttributes, &closedMetaTags)->Unit(benchmark::kMillisecond);

// A page fetch from a loopback server, parse included: a small page and the
// large head.
void fetchPage(benchmark::State &state, QString (*makePage)())
{
    // The handler below captures this string by reference. It is declared before the server, so it
    // outlives the server.
    const std::string page = makePage().toStdString();
    testing::LoopbackHttpServer server;
    server.server().Get("/page", [&page](const httplib::Request &, httplib::Response &response) {
        response.set_content(page, "text/html");
    });
    server.start();
    // The seam maps the test host and port 80 to the loopback server's endpoint, so the URL below
    // reaches the local server.
    const HttpFetcher fetcher(testing::loopbackSeam({{QStringLiteral("pages.quorin.test:80"), server.endpoint()}}));
    const QUrl url(QStringLiteral("http://pages.quorin.test/page"));
    for (auto _ : state) {
        // Each iteration is a whole fetch and parse. A result without metadata marks the benchmark
        // as failed.
        if (!fetchLinkPageMetadata(fetcher, url))
            state.SkipWithError("no metadata");
    }
}

QString smallPage()
{
    return QStringLiteral(
        "<html><head><title>Small</title><meta property=\"og:image\" content=\"/a.png\"></head></html>");
}

BENCHMARK_CAPTURE(fetchPage, small, &smallPage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fetchPage, manyMetaTags, &testing::LinkPages::manyMetaTags)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object exists for the whole run, before the benchmark flags are parsed.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
