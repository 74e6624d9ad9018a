/*
 * Test servers on loopback addresses: LoopbackHttpServer wraps an httplib server, plain or TLS,
 * that records every request and can stream endless or slow answers; ConnectionCounter only counts
 * accepted connections; loopbackSeam builds an HttpTestSeam that limits a client to allowed
 * loopback peers. TLS material is made once per program by the openssl command line in a temporary
 * folder: a test authority, a server certificate it signs, and a self-signed stranger with the
 * same names. Construction binds a port, start() runs the accept loop on its own thread, and
 * destruction stops the streams before stopping the server.
 */
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace quorin::testing {

namespace {

void openssl(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Waits at most 60 seconds; a timeout, a crash or a nonzero exit throws with the merged
    // output, so a missing openssl fails loudly.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
}

QStringList newKey()
{
    // A fresh P-256 EC key, written without encryption.
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

TestCertificates makeCertificates()
{
    // Static so the files stay on disk for the whole program, because the servers load them by
    // path.
    static QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the test certificates");
    const QString path = folder.path();
    const QStringList days{QStringLiteral("-days"), QStringLiteral("3")};

    // A self-signed authority, valid for three days.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey()
                + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                              QStringLiteral("ca.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=Quorin Test CA")}
                + days,
            path);
    QFile extensions(QDir(path).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    // These extensions make the server certificate an end-entity server certificate that matches
    // quorin.test and its subdomains.
    extensions.write("subjectAltName=DNS:quorin.test,DNS:*.quorin.test\n"
                     "basicConstraints=CA:FALSE\n"
                     "extendedKeyUsage=serverAuth\n");
    extensions.close();
    openssl(QStringList{QStringLiteral("req")} + newKey()
                + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                              QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=quorin.test")},
            path);
    // The authority signs the server's request with the extensions above.
    openssl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                        QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                        QStringLiteral("1"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                        QStringLiteral("-extfile"), QStringLiteral("server.ext")}
                + days,
            path);
    // The stranger carries the same names but is self-signed, so a client that trusts only the
    // test authority rejects it even though the names match.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey()
                + QStringList{QStringLiteral("-keyout"), QStringLiteral("stranger.key"), QStringLiteral("-out"),
                              QStringLiteral("stranger.pem"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=quorin.test"), QStringLiteral("-addext"),
                              QStringLiteral("subjectAltName=DNS:quorin.test,DNS:*.quorin.test")}
                + days,
            path);

    QFile authority(QDir(path).filePath(QStringLiteral("ca.pem")));
    if (!authority.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the test authority");
    const QDir dir(path);
    // Returns the authority's PEM bytes and the paths of the four server files.
    return TestCertificates{authority.readAll(), dir.filePath(QStringLiteral("server.pem")),
                            dir.filePath(QStringLiteral("server.key")), dir.filePath(QStringLiteral("stranger.pem")),
                            dir.filePath(QStringLiteral("stranger.key"))};
}

std::unique_ptr<httplib::Server> makeServer(LoopbackHttpServer::Tls tls)
{
    switch (tls) {
    case LoopbackHttpServer::Tls::none:
        return std::make_unique<httplib::Server>();
    case LoopbackHttpServer::Tls::authority: {
        const TestCertificates &certificates = TestCertificates::shared();
        return std::make_unique<httplib::SSLServer>(certificates.serverCertificate.toLocal8Bit().constData(),
                                                    certificates.serverKey.toLocal8Bit().constData());
    }
    case LoopbackHttpServer::Tls::stranger: {
        const TestCertificates &certificates = TestCertificates::shared();
        return std::make_unique<httplib::SSLServer>(certificates.strangerCertificate.toLocal8Bit().constData(),
                                                    certificates.strangerKey.toLocal8Bit().constData());
    }
    }
    // Reached only for a value outside the enum, and the constructor then throws.
    return nullptr;
}

bool parseIpv4(const std::string &text, in_addr &address)
{
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

const TestCertificates &TestCertificates::shared()
{
    // Made on first use; every later call returns the same files.
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

LoopbackHttpServer::LoopbackHttpServer(std::string address, Tls tls)
    : m_address(std::move(address))
    , m_server(makeServer(tls))
{
    // A client that goes away mid-answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_server || !m_server->is_valid())
        throw std::runtime_error("cannot set up the test server");
    // Records each request before routing and returns Unhandled so the registered routes still
    // answer it; it also wakes callers of waitForRequests.
    m_server->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(RecordedRequest{request.method, request.path, request.headers});
        }
        m_arrived.notify_all();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // One request per connection, so each request arrives on a connection of its own.
    m_server->set_keep_alive_max_count(1);
    // Binding here, before start(), fixes the port at once, so endpoint() works before the accept
    // loop runs.
    m_port = m_server->bind_to_any_port(m_address);
    if (m_port <= 0)
        throw std::runtime_error("cannot bind the test server to " + m_address);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Set first so endless and slow providers stop writing on their next call; the server is
    // stopped and joined only if start() ran.
    m_stopping.store(true);
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void LoopbackHttpServer::start()
{
    // The thread captures `this`, so the destructor must join it before the members go.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString LoopbackHttpServer::endpoint() const
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(m_address)).arg(m_port);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

int LoopbackHttpServer::requestCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

void LoopbackHttpServer::waitForRequests(int count) const
{
    std::unique_lock lock(m_mutex);
    // Has no timeout: blocks until at least `count` requests have been recorded.
    m_arrived.wait(lock, [&] { return int(m_requests.size()) >= count; });
}

void LoopbackHttpServer::sendEndlessly(httplib::Response &response, std::atomic<qint64> &written,
                                       const std::string &contentType, std::string chunk)
{
    {
        const std::lock_guard lock(m_mutex);
        // Counted before the provider is set, so waitForEndlessAnswers cannot see zero while this
        // answer is pending.
        ++m_endlessAnswers;
    }
    response.set_chunked_content_provider(
        contentType,
        [this, &written, chunk = std::move(chunk)](size_t, httplib::DataSink &sink) {
            // Sends the same chunk on each call until the server stops or the client has gone;
            // `written` is updated through a reference, so it must outlive the answer.
            if (stopping() || !sink.write(chunk.data(), chunk.size()))
                return false;
            written.fetch_add(qint64(chunk.size()));
            return true;
        },
        [this](bool) {
            {
                // The releaser runs when the answer ends, so the count drops and waiters check
                // again.
                const std::lock_guard lock(m_mutex);
                --m_endlessAnswers;
            }
            m_arrived.notify_all();
        });
}

bool LoopbackHttpServer::waitForEndlessAnswers(std::chrono::seconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // True once every endless answer has ended, false if some are still running after `timeout`.
    return m_arrived.wait_for(lock, timeout, [&] { return m_endlessAnswers == 0; });
}

void LoopbackHttpServer::sendSlowly(httplib::Response &response, std::chrono::milliseconds interval) const
{
    response.set_chunked_content_provider("text/html", [this, interval](size_t, httplib::DataSink &sink) {
        std::this_thread::sleep_for(interval);
        // Sends one space per interval until the server stops or the client goes away.
        return !stopping() && sink.write(" ", 1);
    });
}

ConnectionCounter::ConnectionCounter(const std::string &address) : m_address(address)
{
    // Port 0 in the zero-initialised address lets the system pick a port, which getsockname reads
    // back.
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    if (!parseIpv4(address, socketAddress.sin_addr))
        throw std::runtime_error("not an IPv4 address: " + address);
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof socketAddress;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&socketAddress), length) != 0
        || ::listen(m_socket, 16) != 0
        || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&socketAddress), &length) != 0)
        throw std::runtime_error("cannot listen on " + address);
    m_port = ntohs(socketAddress.sin_port);
    m_thread = std::thread([this] {
        while (!m_stopping.load()) {
            pollfd listening{m_socket, POLLIN, 0};
            // The 20 ms timeout bounds how long the destructor waits for the loop to notice
            // m_stopping.
            if (::poll(&listening, 1, 20) <= 0)
                continue;
            const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                // Each connection is counted and closed at once without reading, so the client
                // sees it drop.
                m_connections.fetch_add(1);
                ::close(connection);
            }
        }
    });
}

ConnectionCounter::~ConnectionCounter()
{
    // Sets the flag, joins the thread, then closes the listening socket that the thread polls.
    m_stopping.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

QString ConnectionCounter::endpoint() const
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(m_address)).arg(m_port);
}

HttpTestSeam loopbackSeam(QHash<QString, QString> connectTo, QStringList allowed)
{
    std::vector<in_addr_t> addresses;
    for (const QString &text : allowed) {
        in_addr address{};
        if (!parseIpv4(text.toStdString(), address) || (ntohl(address.s_addr) >> 24) != 127)
            throw std::runtime_error("the test seam allows loopback addresses only");
        addresses.push_back(address.s_addr);
    }
    HttpTestSeam seam;
    seam.connectTo = std::move(connectTo);
    // A peer passes only if it is IPv4 and its address, compared in network byte order, is in the
    // list; the port is not checked, and a null peer is rejected.
    seam.acceptsPeer = [addresses](const sockaddr *peer) {
        if (!peer || peer->sa_family != AF_INET)
            return false;
        sockaddr_in in;
        // Copied rather than cast, so the generic sockaddr is read as sockaddr_in without aliasing
        // it.
        std::memcpy(&in, peer, sizeof in);
        return std::find(addresses.begin(), addresses.end(), in.sin_addr.s_addr) != addresses.end();
    };
    return seam;
}

void sendIgnoringRange(httplib::Response &response, std::string body, const std::string &contentType)
{
    auto shared = std::make_shared<std::string>(std::move(body));
    // Ignores any requested range and always sends the body from its start, in 64 KiB pieces at
    // the offset already sent.
    response.set_chunked_content_provider(contentType, [shared](size_t offset, httplib::DataSink &sink) {
        constexpr size_t chunk = 64 * 1024;
        if (offset < shared->size() && !sink.write(shared->data() + offset, std::min(chunk, shared->size() - offset)))
            return false;
        // Ends once this piece reaches the end: a 100 KiB body goes as 64 KiB and then 36 KiB,
        // with done at offset 65,536; an empty body ends at once without writing.
        if (offset + chunk >= shared->size())
            sink.done();
        return true;
    });
}

} // namespace quorin::testing
