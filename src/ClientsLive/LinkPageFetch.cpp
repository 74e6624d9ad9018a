/*
 * Fetches a page only when the URL, every redirect target and the final response URL pass
 * isPublicWebURL. A 2xx body with an HTML or XHTML type, or with no type at all, is then handed to
 * parseLinkMetadata, with the final URL as the base.
 */
#include "ClientsLive/LinkPageFetch.h"

#include "ClientsLive/LinkPageParser.h"
#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

namespace quorin {

namespace {

using namespace std::chrono_literals;

// The Range header asks for bytes 0 through 1572863, exactly this many, matching the body cap.
constexpr qint64 maxPageBytes = 1572864;

bool isPageType(const std::optional<QByteArray> &mimeType)
{
    // A response without a MIME type is treated as a page.
    return !mimeType || *mimeType == "text/html" || *mimeType == "application/xhtml+xml";
}

} // namespace

std::optional<LinkMetadata> fetchLinkPageMetadata(const HttpFetcher &http, const QUrl &url)
{
    if (!isPublicWebURL(url))
        return std::nullopt;
    const HttpRequest request{
        .url = url,
        .headers = {{"User-Agent", "Quorin/1.0 (+link-preview)"},
                    {"Accept", "text/html,application/xhtml+xml"},
                    {"Range", "bytes=0-1572863"}},
        .maxBodyBytes = maxPageBytes,
        .deadline = 7s,
        .followsRedirectTo = [](const QUrl &next) { return isPublicWebURL(next); },
    };
    const HttpResult result = http.fetch(request);
    const auto *response = std::get_if<HttpResponse>(&result);
    // The final URL is checked again and then used as the base, so relative image URLs resolve
    // against where the page was actually served.
    if (!response || response->status < 200 || response->status > 299 || !isPublicWebURL(response->url)
        || !isPageType(response->mimeType()))
        return std::nullopt;
    // The body is decoded as UTF-8 whatever charset the response declares.
    return parseLinkMetadata(QString::fromUtf8(response->body), response->url);
}

} // namespace quorin
