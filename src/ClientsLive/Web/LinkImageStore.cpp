#include "ClientsLive/Web/LinkImageStore.h"

#include "ClientsLive/Web/CacheFiles.h"
#include "Core/Sha256Digest.h"
#include "Imaging/ImageDecoder.h"
#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

#include <QDir>

namespace quorin {

namespace {

using namespace std::chrono_literals;

constexpr qint64 maxImageBytes = 5242880;
QString linkKey(const QUrl &link)
{
    return link.toString();
}

} // namespace

LinkImageStore::LinkImageStore(QString directory, std::shared_ptr<Clock> clock, Fetch fetch, qint64 memoryBytes,
                               qint64 failedBytes)
    : m_directory(std::move(directory))
    , m_clock(std::move(clock))
    , m_fetch(std::move(fetch))
    , m_memory(memoryBytes)
    , m_failed(failedBytes)
{}

std::optional<QByteArray> LinkImageStore::image(const QUrl &link, const std::optional<QUrl> &imageURL)
{
    if (!isPublicWebURL(link))
        return std::nullopt;
    if (std::optional<QByteArray> cached = cachedImage(link))
        return cached;
    if (!imageURL || !isPublicWebURL(*imageURL))
        return std::nullopt;
    const QString key = linkKey(link);
    {
        const std::lock_guard lock(m_mutex);
        if (m_failed.contains(key))
            return std::nullopt;
    }
    std::optional<QByteArray> fetched = m_fetch(*imageURL);
    if (!fetched) {
        const std::lock_guard lock(m_mutex);
        m_failed.insert(key, true, textEntryCost(key));
        return std::nullopt;
    }
    store(*fetched, link);
    return fetched;
}

std::optional<QByteArray> LinkImageStore::cachedImage(const QUrl &link)
{
    const QString key = linkKey(link);
    {
        const std::lock_guard lock(m_mutex);
        if (std::optional<QByteArray> remembered = m_memory.get(key))
            return remembered;
    }
    std::optional<QByteArray> onDisk = readDiskCache(cacheFile(link));
    if (onDisk) {
        const std::lock_guard lock(m_mutex);
        m_memory.insert(key, *onDisk, textEntryCost(key, onDisk->size()));
    }
    return onDisk;
}

void LinkImageStore::store(const QByteArray &bytes, const QUrl &link)
{
    if (!isValidLinkImage(bytes))
        return;
    const QString key = linkKey(link);
    {
        const std::lock_guard lock(m_mutex);
        m_memory.insert(key, bytes, textEntryCost(key, bytes.size()));
        m_failed.remove(key);
    }
    CacheFiles::write(m_directory, cacheFile(link), bytes);
}

std::optional<QByteArray> LinkImageStore::readDiskCache(const QString &path) const
{
    return CacheFiles::readFresh(path, m_clock->now(), ttl);
}

QString LinkImageStore::cacheFile(const QUrl &link) const
{
    if (m_directory.isEmpty())
        return QString();
    return QDir(m_directory).filePath(Sha256Digest::hex(link.toEncoded()) + QStringLiteral(".image"));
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
    if (!response || response->status < 200 || response->status > 299 || !isPublicWebURL(response->url)
        || !isValidLinkImage(response->body))
        return std::nullopt;
    return response->body;
}

} // namespace quorin
