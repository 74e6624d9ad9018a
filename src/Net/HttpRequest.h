#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

namespace quorin {

// One GET through HttpFetcher. The same request, headers included, is sent
// on every hop of a redirect.
struct HttpRequest {
    QUrl url;
    // Sent as given, in this order; nothing else is added but what the
    // transport must send (Host, and an Accept of "*/*" when none is given).
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The largest body accepted, counted while it arrives: a body of exactly
    // this size is complete, one byte more ends the fetch.
    qint64 maxBodyBytes = 0;
    // For the whole fetch: name lookups, connections, TLS and every redirect.
    std::chrono::milliseconds deadline{0};
    // Whether a redirect to this address (resolved against the current one)
    // is followed. A refused redirect ends the fetch with the redirect
    // response itself. Called on the fetching thread.
    std::function<bool(const QUrl &)> followsRedirectTo;
};

} // namespace quorin
