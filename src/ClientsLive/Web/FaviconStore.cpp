#include "ClientsLive/Web/FaviconStore.h"

#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

namespace quorin {

namespace {

using namespace std::chrono_literals;

// The body cap, 512 × 1024 bytes.
constexpr qint64 maxFaviconBytes = 524288;
std::optional<QUrl> faviconUrl(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // StrictMode rejects a host with characters a host may not hold; that leaves the URL invalid,
    // and the function returns nothing.
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/favicon.ico"));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

FaviconStore::FaviconStore(QString directory, std::shared_ptr<Clock> clock, Fetch fetch, qint64 memoryBytes,
                           qint64 failedBytes)
    : m_fetch(std::move(fetch))
    , m_cache({std::move(directory), std::move(clock), ttl, memoryBytes, failedBytes, {}})
{}

std::optional<QByteArray> FaviconStore::favicon(const QString &host)
{
    // Example: " Example.COM " becomes "example.com", the one key used for memory, the file name
    // and the fetch.
    const QString normalized = host.trimmed().toLower();
    if (normalized.isEmpty())
        return std::nullopt;
    return m_cache.get(normalized, cacheFileName(normalized), [this, &normalized]() -> std::optional<QByteArray> {
        // A host that forms no address, or no public one, fails like a fetch.
        const std::optional<QUrl> url = faviconUrl(normalized);
        return url && isPublicWebURL(*url) ? m_fetch(*url) : std::nullopt;
    });
}

QString FaviconStore::cacheFileName(const QString &normalizedHost)
{
    QString name;
    // Works on code points, so a character outside the BMP is tested and kept whole. Example:
    // "a:b" becomes "a_b.ico".
    for (const char32_t codePoint : normalizedHost.toUcs4()) {
        if (QChar::isLetterOrNumber(codePoint) || codePoint == U'.' || codePoint == U'-')
            name += QString::fromUcs4(&codePoint, 1);
        else
            name += u'_';
    }
    return name + QStringLiteral(".ico");
}

std::optional<QByteArray> fetchFavicon(const HttpFetcher &http, const QUrl &url)
{
    // Checked again here, because the injected fetch may be called with any address.
    if (!isPublicWebURL(url))
        return std::nullopt;
    const HttpRequest request{
        .url = url,
        .headers = {{"User-Agent", "Quorin"}},
        .maxBodyBytes = maxFaviconBytes,
        .deadline = 5s,
        .followsRedirectTo = [](const QUrl &next) { return isPublicWebURL(next); },
    };
    const HttpResult result = http.fetch(request);
    const auto *response = std::get_if<HttpResponse>(&result);
    // Only a status of exactly 200 with a non-empty body counts.
    if (!response || response->status != 200 || response->body.isEmpty())
        return std::nullopt;
    return response->body;
}

} // namespace quorin
