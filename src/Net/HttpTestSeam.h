#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct sockaddr;

namespace quorin {

// What a test changes in an HttpFetcher, given only where the fetcher is
// built: the running program builds its fetcher without one, so nothing it
// is handed can point it at another peer.
struct HttpTestSeam {
    // "host:port" (host in lower case) to the loopback "address:port" that is
    // connected to instead. It replaces name lookup: a host and port missing
    // from the table fail at once, without any lookup.
    QHash<QString, QString> connectTo;
    // Replaces the peer rule; a test allows only the addresses it uses.
    std::function<bool(const sockaddr *)> acceptsPeer;
    // A PEM certificate trusted as a certificate authority.
    QByteArray extraCaCertificate;
    // Replaces every request's deadline.
    std::optional<std::chrono::milliseconds> deadline;
};

} // namespace quorin
