/*
 * Caches link preview images keyed by the link rather than the image address, over a
 * TieredByteCache that validates bytes with isValidLinkImage. image refuses non-public links and
 * falls back to cached copies when there is no usable image address; otherwise it lets the cache
 * fetch through m_fetch. store, cachedImage, readDiskCache and cacheFile reach the same cache
 * through the same key and SHA-256 file name. fetchLinkImage performs the network fetch.
 */
#include "ClientsLive/Web/LinkImageStore.h"

#include "Core/Sha256Digest.h"
#include "Imaging/ImageDecoder.h"
#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

namespace quorin {

namespace {

using namespace std::chrono_literals;

// 5 × 1024 × 1024 bytes, shared by the request cap and isValidLinkImage.
constexpr qint64 maxImageBytes = 5242880;
// The memory key is the link's text form, while the file name hashes its encoded form.
QString linkKey(const QUrl &link)
{
    return link.toString();
}

// The SHA-256 of the link's address, then ".image".
QString cacheFileName(const QUrl &link)
{
    // Hashing gives a fixed-length, path-safe name for any link.
    return Sha256Digest::hex(link.toEncoded()) + QStringLiteral(".image");
}

} // namespace

LinkImageStore::LinkImageStore(QString directory, std::shared_ptr<Clock> clock, Fetch fetch, qint64 memoryBytes,
                               qint64 failedBytes)
    : m_fetch(std::move(fetch))
    , m_cache({std::move(directory), std::move(clock), ttl, memoryBytes, failedBytes, isValidLinkImage})
{}

std::optional<QByteArray> LinkImageStore::image(const QUrl &link, const std::optional<QUrl> &imageURL)
{
    if (!isPublicWebURL(link))
        return std::nullopt;
    // Without a public image address nothing is fetched, but an earlier copy may still be served.
    if (!imageURL || !isPublicWebURL(*imageURL))
        return cachedImage(link);
    return m_cache.get(linkKey(link), cacheFileName(link), [this, &imageURL] { return m_fetch(*imageURL); });
}

std::optional<QByteArray> LinkImageStore::cachedImage(const QUrl &link)
{
    return m_cache.cached(linkKey(link), cacheFileName(link));
}

void LinkImageStore::store(const QByteArray &bytes, const QUrl &link)
{
    m_cache.keep(linkKey(link), cacheFileName(link), bytes);
}

std::optional<QByteArray> LinkImageStore::readDiskCache(const QString &path) const
{
    return m_cache.readFresh(path);
}

QString LinkImageStore::cacheFile(const QUrl &link) const
{
    return m_cache.path(cacheFileName(link));
}

bool isValidLinkImage(const QByteArray &bytes)
{
    return !bytes.isEmpty() && bytes.size() <= maxImageBytes && ImageDecoder::displayedSize(bytes).has_value();
}

std::optional<QByteArray> fetchLinkImage(const HttpFetcher &http, const QUrl &imageURL)
{
    if (!isPublicWebURL(imageURL))
        return std::nullopt;
    const HttpRequest request{
        .url = imageURL,
        .headers = {{"User-Agent", "Quorin/1.0 (+link-preview)"},
                    {"Accept", "image/*"},
                    // One byte more than is accepted, as the cap below says.
                    {"Range", "bytes=0-5242880"}},
        .maxBodyBytes = maxImageBytes,
        .deadline = 8s,
        .followsRedirectTo = [](const QUrl &next) { return isPublicWebURL(next); },
    };
    const HttpResult result = http.fetch(request);
    const auto *response = std::get_if<HttpResponse>(&result);
    // Any 2xx counts, so a 206 partial answer to the Range header is accepted. The final address
    // must still be public and the bytes a valid image.
    if (!response || response->status < 200 || response->status > 299 || !isPublicWebURL(response->url)
        || !isValidLinkImage(response->body))
        return std::nullopt;
    return response->body;
}

} // namespace quorin
