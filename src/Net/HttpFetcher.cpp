/*
 * Fetches one http or https address with libcurl and follows redirects itself, one hop at a time.
 * fetch() runs the redirect loop; each performHop builds a fresh easy handle whose callbacks share
 * a Transfer record: receiveBody enforces the body cap, openSocket applies the peer rule before
 * any socket exists, and reportProgress aborts once the stop flag is set. All hops share one
 * deadline, because each is given only the time left. A test seam can map host names to targets,
 * replace the peer rule and the deadline, and supply CA certificate data.
 */
#include "Net/HttpFetcher.h"

#include "Core/Clock.h"
#include "Net/PeerAddressRule.h"

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace quorin {

namespace {

using namespace std::chrono_literals;

constexpr int maxRedirects = 10;
constexpr int poolThreads = 3;

using PeerRule = std::function<bool(const sockaddr *)>;

// libcurl's global state is set up once, before the first fetcher exists and
// so before any thread fetches.
void initialiseCurlOnce()
{
    // curl_global_init is not thread-safe, so std::call_once guards it when fetchers are built on
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

void append(List &list, const QByteArray &line)
{
    // When the list is non-null, extended is its old head, so release() comes first to keep
    // reset() from freeing the list it is handed; after a failed append the old list stays owned
    // and the line is dropped.
    curl_slist *const extended = curl_slist_append(list.get(), line.constData());
    if (extended) {
        (void)list.release();
        list.reset(extended);
    }
}

// What the callbacks of one hop share with it.
struct Transfer {
    const PeerRule *acceptsPeer = nullptr;
    const std::atomic_bool *stop = nullptr;
    qint64 cap = 0;
    QByteArray body;
    bool tooLarge = false;
    bool refusedPeer = false;
    bool stopped = false;
};

size_t receiveBody(char *data, size_t size, size_t count, void *context)
{
    auto *const transfer = static_cast<Transfer *>(context);
    const size_t length = size * count;
    // The chunk is compared with the space left rather than added to the body size: with cap 100
    // and 90 bytes held, a 20-byte chunk is refused and a 10-byte one, reaching the cap exactly,
    // is kept.
    if (qint64(length) > transfer->cap - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->body.append(data, qsizetype(length));
    return length;
}

curl_socket_t openSocket(void *context, curlsocktype purpose, curl_sockaddr *address)
{
    auto *const transfer = static_cast<Transfer *>(context);
    sockaddr_storage peer{};
    // The address is copied into an aligned sockaddr_storage before the rule reads it; min()
    // bounds the copy, and an over-long address is refused below.
    std::memcpy(&peer, &address->addr, std::min<size_t>(address->addrlen, sizeof peer));
    // Any purpose other than an IP connection is refused too; refusedPeer matters only if the
    // transfer as a whole then fails.
    if (purpose != CURLSOCKTYPE_IPCXN || address->addrlen > sizeof peer
        || !(*transfer->acceptsPeer)(reinterpret_cast<const sockaddr *>(&peer))) {
        transfer->refusedPeer = true;
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the connection out of any program this process later executes.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int reportProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *const transfer = static_cast<Transfer *>(context);
    if (transfer->stop->load()) {
        transfer->stopped = true;
        return 1; // aborts the transfer
    }
    return 0;
}

bool isFollowedStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// One response, before the redirect loop decides on it.
struct Hop {
    long status = 0;
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> location;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

using HopResult = std::variant<Hop, HttpFailure>;

struct HopSettings {
    const HttpRequest &request;
    const std::optional<HttpTestSeam> &seam;
    const PeerRule &acceptsPeer;
    const std::atomic_bool &stop;
    Clock::Duration remaining;
};

HopResult performHop(const QUrl &url, const HopSettings &settings)
{
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return HttpFailure::invalidAddress;

    EasyHandle easy(curl_easy_init());
    if (!easy)
        return HttpFailure::transport;
    CURL *const handle = easy.get();

    List connectTo;
    if (settings.seam) {
        // The seam's keys are "host:port" with the host lowercased and the scheme's default port
        // filled in, such as "shop.test:443"; a missing key gives unknownHost, and the name is
        // never looked up.
        const int defaultPort = url.scheme().toLower() == u"https" ? 443 : 80;
        const QString host = url.host().toLower();
        const QString port = QString::number(url.port(defaultPort));
        const auto target = settings.seam->connectTo.constFind(host + u':' + port);
        if (target == settings.seam->connectTo.cend())
            return HttpFailure::unknownHost;
        // An IPv6 literal needs brackets in a CONNECT_TO entry of the form host:port:target.
        const QString written = host.contains(u':') ? u'[' + host + u']' : host;
        append(connectTo, (written + u':' + port + u':' + *target).toUtf8());
        if (!connectTo)
            return HttpFailure::transport;
    }

    List headers;
    for (const auto &[name, value] : settings.request.headers)
        append(headers, name + ": " + value);

    Transfer transfer;
    transfer.acceptsPeer = &settings.acceptsPeer;
    transfer.stop = &settings.stop;
    transfer.cap = settings.request.maxBodyBytes;

    const QByteArray address = url.toEncoded();
    // The time left in whole milliseconds, and at least 1 because 0 means no timeout to libcurl;
    // 1.5 ms becomes 1.
    const long timeout =
        long(std::max<qint64>(1, std::chrono::duration_cast<std::chrono::milliseconds>(settings.remaining).count()));

    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // fetch() follows redirects itself, so every hop's host passes the seam and the peer rule, and
    // every target passes the redirect policy.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl would otherwise use signals for name-resolution timeouts, which does not go with
    // fetches on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy overrides the environment's proxy variables.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    if (settings.seam) {
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
        if (!settings.seam->extraCaCertificate.isEmpty()) {
            // CURL_BLOB_COPY makes libcurl copy the data, so the local blob may go out of scope
            // after the call.
            curl_blob authority{const_cast<char *>(settings.seam->extraCaCertificate.constData()),
                                size_t(settings.seam->extraCaCertificate.size()), CURL_BLOB_COPY};
            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &authority);
        }
    }

    const CURLcode code = curl_easy_perform(handle);
    // The callbacks' flags are checked before the code, because an abort from a callback comes
    // back only as a generic error; a stop wins over a full body.
    if (transfer.stopped)
        return HttpFailure::stopped;
    if (transfer.tooLarge)
        return HttpFailure::tooLarge;
    if (code == CURLE_OPERATION_TIMEDOUT)
        return HttpFailure::deadlineExceeded;
    // A refused address is reported only when the transfer failed; one followed by an accepted
    // address still succeeds.
    if (code != CURLE_OK)
        return transfer.refusedPeer ? HttpFailure::refusedPeer : HttpFailure::transport;

    Hop hop;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &hop.status);
    char *contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        hop.contentType = QByteArray(contentType);
    curl_header *location = nullptr;
    // Only the first Location header of the last request is taken.
    if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location)
        hop.location = QByteArray(location->value);
    // The headers of the last request of this handle: this hop's response.
    for (curl_header *header = nullptr; (header = curl_easy_nextheader(handle, CURLH_HEADER, -1, header));)
        hop.headers.append({QByteArray(header->name), QByteArray(header->value)});
    hop.body = std::move(transfer.body);
    return hop;
}

} // namespace

HttpFetcher::HttpFetcher()
{
    initialiseCurlOnce();
    m_pool.setMaxThreadCount(poolThreads);
}

HttpFetcher::HttpFetcher(HttpTestSeam seam) : m_seam(std::move(seam))
{
    initialiseCurlOnce();
    m_pool.setMaxThreadCount(poolThreads);
}

HttpFetcher::~HttpFetcher()
{
    shutdown();
}

void HttpFetcher::shutdown()
{
    stop();
    // After stop(), queued tasks that have not started are dropped and running ones are waited
    // for.
    m_pool.clear();
    m_pool.waitForDone();
}

HttpResult HttpFetcher::fetch(const HttpRequest &request) const
{
    // The seam's peer rule, when set, replaces the public-address check, and its deadline likewise
    // replaces the request's.
    const PeerRule acceptsPeer = m_seam && m_seam->acceptsPeer ? m_seam->acceptsPeer : PeerRule(isPublicPeerAddress);
    const Clock &clock = *SystemClock::shared();
    const Clock::Duration deadline = m_seam && m_seam->deadline ? *m_seam->deadline : request.deadline;
    // Uptime is read once, so each hop gets the deadline minus all the time spent so far,
    // redirects included.
    const Clock::Duration start = clock.uptime();

    // Credentials written into an address are never sent.
    QUrl url = request.url.adjusted(QUrl::RemoveUserInfo);
    for (int redirects = 0;; ++redirects) {
        if (m_stopped.load())
            return HttpFailure::stopped;
        const Clock::Duration remaining = deadline - (clock.uptime() - start);
        // Under 1 ms no hop is started, since libcurl gets a timeout of at least 1 ms.
        if (remaining < 1ms)
            return HttpFailure::deadlineExceeded;
        HopResult result = performHop(url, {request, m_seam, acceptsPeer, m_stopped, remaining});
        if (const HttpFailure *failure = std::get_if<HttpFailure>(&result))
            return *failure;
        Hop &hop = std::get<Hop>(result);
        if (isFollowedStatus(hop.status) && hop.location) {
            // A relative Location is resolved against the current hop's address, and user info is
            // stripped from the target just as from the first address.
            const QUrl next = url.resolved(QUrl(QString::fromUtf8(*hop.location))).adjusted(QUrl::RemoveUserInfo);
            // Without a followsRedirectTo callback, or when it refuses, the 3xx response itself is
            // returned.
            if (next.isValid() && isWebScheme(next) && request.followsRedirectTo && request.followsRedirectTo(next)) {
                // redirects counts the redirects already followed: ten go through, and the
                // eleventh fails.
                if (redirects == maxRedirects)
                    return HttpFailure::tooManyRedirects;
                url = next;
                continue;
            }
        }
        return HttpResponse{.status = int(hop.status),
                            .url = url,
                            .contentType = std::move(hop.contentType),
                            .body = std::move(hop.body),
                            .headers = std::move(hop.headers)};
    }
}

} // namespace quorin
