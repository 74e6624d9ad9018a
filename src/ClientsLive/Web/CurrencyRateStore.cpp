/*
 * Caches exchange-rate snapshots in memory and in a JSON file, and gets new ones through an
 * injected fetch when neither copy is fresh. load looks in memory, then in the file, and checks
 * the snapshot's age against ttl. It then throttles attempts by retryInterval through
 * m_lastAttempt, and calls m_fetch with the mutex released. A successful fetch replaces the memory
 * copy and is saved. fetchLatestRates builds the request, and decodeLatestRates turns the reply
 * body into a snapshot.
 */
#include "ClientsLive/Web/CurrencyRateStore.h"

#include "ClientsLive/Web/CacheFiles.h"
#include "Core/DecodingError.h"
#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorin {

namespace {

using namespace std::chrono_literals;

// The reply cap, 512 × 1024 bytes.
constexpr qint64 maxReplyBytes = 524288;

qint64 secondsInMs(std::chrono::seconds seconds)
{
    return std::chrono::milliseconds(seconds).count();
}

} // namespace

CurrencyRateStore::CurrencyRateStore(QString filePath, std::shared_ptr<Clock> clock, Fetch fetch)
    : m_filePath(std::move(filePath))
    , m_clock(std::move(clock))
    , m_fetch(std::move(fetch))
{}

std::optional<CurrencyRateSnapshot> CurrencyRateStore::load()
{
    std::unique_lock lock(m_mutex);
    const QDateTime now = m_clock->now();
    // The file is read only while memory holds nothing.
    std::optional<CurrencyRateSnapshot> candidate = m_memory;
    if (!candidate)
        candidate = readCacheFile();
    if (candidate) {
        const qint64 ageMs = candidate->fetchedAt.msecsTo(now);
        // Example: fetched at 08:00 and loaded at 20:00 the next day, the snapshot is 36 h old,
        // past the 24 h ttl, so it falls through. A fetchedAt after now also fails this check.
        if (ageMs >= 0 && ageMs < secondsInMs(ttl)) {
            m_memory = candidate;
            return candidate;
        }
    }

    // Marks the held snapshot stale and keeps it in memory, so later loads skip the file. With no
    // snapshot, it returns nothing.
    const auto staleCandidate = [this, &candidate]() -> std::optional<CurrencyRateSnapshot> {
        if (!candidate)
            return std::nullopt;
        candidate->isStale = true;
        m_memory = candidate;
        return candidate;
    };
    // A load within 300 s of the previous attempt, whatever that attempt's outcome, returns the
    // stale snapshot without fetching. A clock that went backward gives a negative gap and
    // throttles too.
    if (m_lastAttempt && m_lastAttempt->msecsTo(now) < secondsInMs(retryInterval))
        return staleCandidate();

    // Recorded before unlocking, so a concurrent load sees this attempt and is throttled instead
    // of fetching as well.
    m_lastAttempt = now;
    // The mutex is released during the fetch, which may block on the network.
    lock.unlock();
    std::optional<CurrencyRateSnapshot> fetched = m_fetch();
    if (fetched)
        fetched->isStale = false;
    // Relocked before m_memory is touched. A failed fetch falls back to the candidate read before
    // unlocking.
    lock.lock();
    if (!fetched)
        return staleCandidate();
    m_memory = fetched;
    // Saved after unlocking, so the file write does not hold back other loads.
    lock.unlock();
    save(*fetched);
    return fetched;
}

void CurrencyRateStore::save(const CurrencyRateSnapshot &snapshot) const
{
    const std::optional<QByteArray> json = snapshot.toJson();
    if (!json || m_filePath.isEmpty())
        return;
    CacheFiles::write(QFileInfo(m_filePath).absolutePath(), m_filePath, *json);
}

std::optional<CurrencyRateSnapshot> CurrencyRateStore::readCacheFile() const
{
    if (m_filePath.isEmpty())
        return std::nullopt;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    try {
        CurrencyRateSnapshot snapshot = CurrencyRateSnapshot::fromJson(document.object());
        // A decoded snapshot with no base or no rates counts as absent, the same rule
        // decodeLatestRates applies.
        if (snapshot.base.isEmpty() || snapshot.rates.isEmpty())
            return std::nullopt;
        // Marked fresh here; load judges staleness from fetchedAt.
        snapshot.isStale = false;
        return snapshot;
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

std::optional<CurrencyRateSnapshot> fetchLatestRates(const HttpFetcher &http, const QUrl &serviceBase,
                                                     const Clock &clock)
{
    QUrl url = serviceBase;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/latest"));
    if (!url.isValid())
        return std::nullopt;
    // Redirects are followed only to public web addresses.
    const HttpRequest request{
        .url = url,
        .headers = {{"User-Agent", "Quorin"}},
        .maxBodyBytes = maxReplyBytes,
        .deadline = 10s,
        .followsRedirectTo = [](const QUrl &next) { return isPublicWebURL(next); },
    };
    const HttpResult result = http.fetch(request);
    const auto *response = std::get_if<HttpResponse>(&result);
    // A transport error, a status other than 200, or an empty body all give no snapshot.
    if (!response || response->status != 200 || response->body.isEmpty())
        return std::nullopt;
    return decodeLatestRates(response->body, clock.now());
}

std::optional<CurrencyRateSnapshot> decodeLatestRates(const QByteArray &body, const QDateTime &fetchedAt)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject reply = document.object();
    const QJsonValue base = reply.value(QStringLiteral("base"));
    const QJsonValue rates = reply.value(QStringLiteral("rates"));
    if (!base.isString() || !rates.isObject())
        return std::nullopt;
    // isStale starts false, and the rates are filled below.
    CurrencyRateSnapshot snapshot{fetchedAt, base.toString(), {}, false};
    const QJsonObject rateObject = rates.toObject();
    for (auto rate = rateObject.constBegin(); rate != rateObject.constEnd(); ++rate) {
        // A single non-numeric rate rejects the whole reply; it is not just skipped.
        if (!rate->isDouble())
            return std::nullopt;
        snapshot.rates.insert(rate.key(), rate->toDouble());
    }
    if (snapshot.base.isEmpty() || snapshot.rates.isEmpty())
        return std::nullopt;
    return snapshot;
}

} // namespace quorin
