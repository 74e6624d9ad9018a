#include "ClientsLive/Web/FaviconStore.h"

#include "ClientsLive/Web/CacheFiles.h"
#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

#include <QDir>

namespace quorin {

namespace {

using namespace std::chrono_literals;

constexpr qint64 maxFaviconBytes = 524288;
std::optional<QUrl> faviconUrl(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/favicon.ico"));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

FaviconStore::FaviconStore(QString directory, std::shared_ptr<Clock> clock, Fetch fetch, qint64 memoryBytes,
                           qint64 failedBytes)
    : m_directory(std::move(directory))
    , m_clock(std::move(clock))
    , m_fetch(std::move(fetch))
    , m_memory(memoryBytes)
    , m_failed(failedBytes)
{}

std::optional<QByteArray> FaviconStore::favicon(const QString &host)
{
    const QString normalized = host.trimmed().toLower();
    if (normalized.isEmpty())
        return std::nullopt;
    {
        const std::lock_guard lock(m_mutex);
        if (std::optional<QByteArray> remembered = m_memory.get(normalized))
            return remembered;
        if (m_failed.contains(normalized))
            return std::nullopt;
    }
    if (std::optional<QByteArray> onDisk = readDiskCache(normalized)) {
        const std::lock_guard lock(m_mutex);
        m_memory.insert(normalized, *onDisk, textEntryCost(normalized, onDisk->size()));
        return onDisk;
    }

    // A host that forms no address, or no public one, fails like a fetch.
    const std::optional<QUrl> url = faviconUrl(normalized);
    std::optional<QByteArray> fetched = url && isPublicWebURL(*url) ? m_fetch(*url) : std::nullopt;
    if (!fetched) {
        const std::lock_guard lock(m_mutex);
        m_failed.insert(normalized, true, textEntryCost(normalized));
        return std::nullopt;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_memory.insert(normalized, *fetched, textEntryCost(normalized, fetched->size()));
    }
    CacheFiles::write(m_directory, cachePath(normalized), *fetched);
    return fetched;
}

std::optional<QByteArray> FaviconStore::readDiskCache(const QString &normalizedHost) const
{
    return CacheFiles::readFresh(cachePath(normalizedHost), m_clock->now(), ttl);
}

QString FaviconStore::cacheFileName(const QString &normalizedHost)
{
    QString name;
    for (const char32_t codePoint : normalizedHost.toUcs4()) {
        if (QChar::isLetterOrNumber(codePoint) || codePoint == U'.' || codePoint == U'-')
            name += QString::fromUcs4(&codePoint, 1);
        else
            name += u'_';
    }
    return name + QStringLiteral(".ico");
}

QString FaviconStore::cachePath(const QString &normalizedHost) const
{
    if (m_directory.isEmpty())
        return QString();
    return QDir(m_directory).filePath(cacheFileName(normalizedHost));
}

std::optional<QByteArray> fetchFavicon(const HttpFetcher &http, const QUrl &url)
{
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
    if (!response || response->status != 200 || response->body.isEmpty())
        return std::nullopt;
    return response->body;
}

} // namespace quorin
