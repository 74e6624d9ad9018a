#pragma once

#include "Net/HttpTestSeam.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::testing {

// Certificates made with the openssl tool at first use, in a temporary folder
// that lives as long as the test program: a certificate authority, a server
// certificate it signed for "quorin.test" and "*.quorin.test", and a
// self-signed "stranger" certificate for the same names.
struct TestCertificates {
    QByteArray authorityPem;
    QString serverCertificate, serverKey;
    QString strangerCertificate, strangerKey;

    static const TestCertificates &shared();
};

// One request as the server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;

    bool hasHeader(const std::string &name) const { return headers.find(name) != headers.end(); }
    std::string header(const std::string &name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// An HTTP or HTTPS server (cpp-httplib) on a loopback address and a port of
// its own, bound at once (so port() is known), serving from start(). Register
// handlers on server() before start(). Every request is
// recorded before it is routed. Destroying it stops the server; handlers that
// stream or wait must end when stopping() turns true.
class LoopbackHttpServer {
public:
    enum class Tls { none, authority, stranger };

    explicit LoopbackHttpServer(std::string address = "127.0.0.1", Tls tls = Tls::none);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    httplib::Server &server() { return *m_server; }
    void start();

    int port() const { return m_port; }
    // "address:port", as the test seam's table wants it.
    QString endpoint() const;

    std::vector<RecordedRequest> requests() const;
    int requestCount() const;
    // Blocks until at least `count` requests arrived.
    void waitForRequests(int count) const;

    bool stopping() const { return m_stopping.load(); }

    // Answers `chunk` over and over for as long as the client reads, adding
    // what was written to `written`: a body without end.
    void sendEndlessly(httplib::Response &response, std::atomic<qint64> &written,
                       const std::string &contentType = "text/html", std::string chunk = std::string(65536, ' '));
    // Waits until every answer that sendEndlessly() began has ended: its
    // client went (or stopped reading, until the server's write timeout), or
    // the server is stopping. False when `timeout` passed first.
    bool waitForEndlessAnswers(std::chrono::seconds timeout = std::chrono::seconds(60)) const;
    // Answers one space every `interval` for as long as the client waits.
    void sendSlowly(httplib::Response &response, std::chrono::milliseconds interval) const;

private:
    std::string m_address;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic_bool m_stopping{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<RecordedRequest> m_requests;
    int m_endlessAnswers = 0;
};

// A listening socket that accepts connections, counts them and closes them
// at once: the peer that must never be reached.
class ConnectionCounter {
public:
    explicit ConnectionCounter(const std::string &address = "127.0.0.1");
    ~ConnectionCounter();
    ConnectionCounter(const ConnectionCounter &) = delete;
    ConnectionCounter &operator=(const ConnectionCounter &) = delete;

    int port() const { return m_port; }
    QString endpoint() const;
    int connections() const { return m_connections.load(); }

private:
    std::string m_address;
    int m_socket = -1;
    int m_port = 0;
    std::atomic_int m_connections{0};
    std::atomic_bool m_stopping{false};
    std::thread m_thread;
};

// A seam for the tests: `connectTo` maps "host:port" to "address:port"; only
// the loopback addresses in `allowed` may be connected to. HTTPS tests add
// TestCertificates::shared().authorityPem as its extra authority.
HttpTestSeam loopbackSeam(QHash<QString, QString> connectTo, QStringList allowed = {QStringLiteral("127.0.0.1")});

// Answers with `body` in chunks, without a length and whatever Range the
// request asked for, as a server that ignores Range does.
void sendIgnoringRange(httplib::Response &response, std::string body, const std::string &contentType = "text/html");

} // namespace quorin::testing
