#pragma once

#include "Net/HttpFailure.h"
#include "Net/HttpRequest.h"
#include "Net/HttpResponse.h"
#include "Net/HttpTestSeam.h"

#include <QThreadPool>

#include <atomic>
#include <optional>
#include <variant>

namespace quorin {

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// The one HTTP layer: every request Quorin makes goes through it. The
// addresses it fetches come from copied text, so it trusts none of them:
// - GET only, over http or https on every hop, on a fresh libcurl handle per
//   fetch: no connection, cookie, cache or credential outlives a fetch, no
//   proxy or .netrc is read, and TLS is verified against the system's CA
//   bundle;
// - redirects (301, 302, 303, 307, 308) are followed by its own loop, each
//   only when the request's check accepts the next address, at most 10;
// - the address actually connected to is checked when each socket is
//   opened, on every hop (isPublicPeerAddress): a refused peer gets no byte;
// - the body is capped while it arrives, and one deadline covers the whole
//   fetch.
//
// fetch() blocks; call it from any thread but the GUI thread. Callers that
// must not block the GUI thread run their work on pool(), never on the global
// QThreadPool: a slow site must not starve other background work.
class HttpFetcher {
public:
    // The fetcher of the running program.
    HttpFetcher();
    // A fetcher for tests: see HttpTestSeam.
    explicit HttpFetcher(HttpTestSeam seam);
    // Stops, drops the pool's waiting work and waits for the work under way.
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher &) = delete;
    HttpFetcher &operator=(const HttpFetcher &) = delete;

    HttpResult fetch(const HttpRequest &request) const;

    // A few threads for network work started from the GUI thread.
    QThreadPool *pool() { return &m_pool; }

    // Ends every fetch in flight soon and fails every later one (stopped).
    // Any thread.
    void stop() { m_stopped.store(true); }
    // stop(), then drops the pool's waiting work and waits for what runs.
    void shutdown();

private:
    const std::optional<HttpTestSeam> m_seam;
    std::atomic_bool m_stopped{false};
    QThreadPool m_pool;
};

} // namespace quorin
