/*
 * Wraps a libpq connection in nonblocking mode. connect drives PQconnectPoll against a deadline.
 * Each statement is sent asynchronously and read back by awaitResult, which polls the socket
 * together with an eventfd. cancel() writes to that eventfd from another thread to wake the poll,
 * and the waiting code then sends a server-side cancel and reads the statement's answer to the
 * end. A Call object marks the span in which a cancel is accepted. Failures become
 * RecordStoreError kinds, with query errors classified by SQLSTATE.
 */
#include "Sync/Stores/Postgres/PostgresConnection.h"

#include <QDir>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorin {

namespace {

using Kind = RecordStoreError::Kind;
using Clock = std::chrono::steady_clock;

RecordStoreError cancelled()
{
    return RecordStoreError(Kind::cancelled, QStringLiteral("The sync operation was cancelled."));
}

// libpq's own message, on one line.
QString libpqMessage(const char *message)
{
    // simplified() strips the trailing newline libpq adds and folds inner line breaks and runs of
    // spaces into single spaces.
    return QString::fromUtf8(message).simplified();
}

// Whether the connection got past the point where the server accepted it.
bool connectionWasMade(ConnStatusType status)
{
    // Only these three states come before the server accepted the connection.
    return status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD;
}

// libpq ignores a password file that others can read, and says so only on
// standard error.
bool passwordFileIsIgnored()
{
    // A missing file gives false. Mode 0644 gives true through its group and other read bits,
    // while 0600 gives false.
    struct stat info {};
    const QByteArray path = QFile::encodeName(QDir::home().filePath(QStringLiteral(".pgpass")));
    return ::stat(path.constData(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

// Holds pointers into the parameters' byte arrays, so the parameters must outlive it. Both lists
// end in nullptr, as PQconnectStartParams expects.
struct ParameterArrays {
    std::vector<const char *> keywords;
    std::vector<const char *> values;

    explicit ParameterArrays(const SyncConnectionParameters &parameters)
    {
        for (const auto &[keyword, value] : parameters) {
            keywords.push_back(keyword.constData());
            values.push_back(value.constData());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
    }
};

// Parameters as libpq takes them, all in binary format.
struct BoundParameters {
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    // Every format is 1, for binary. A parameter without bytes becomes a null pointer with length
    // 0, which libpq sends as SQL NULL.
    explicit BoundParameters(const QList<PostgresValue> &parameters) : formats(size_t(parameters.size()), 1)
    {
        for (const PostgresValue &parameter : parameters) {
            values.push_back(parameter.bytes ? parameter.bytes->constData() : nullptr);
            lengths.push_back(parameter.bytes ? int(parameter.bytes->size()) : 0);
        }
    }

    int count() const { return int(values.size()); }
};

} // namespace

PostgresConnection::PostgresConnection(SyncConnectionParameters parameters)
    : m_parameters(std::move(parameters))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wake < 0)
        throw RecordStoreError(Kind::failed, QStringLiteral("Could not prepare the sync connection."));
}

PostgresConnection::~PostgresConnection()
{
    // The eventfd outlives close() so that the connection can be used again after another connect.
    close();
    ::close(m_wake);
}

void PostgresConnection::close()
{
    // Exchanging with nullptr makes close() safe to call twice. The canceller is freed before the
    // connection it belongs to.
    if (m_canceller)
        PQfreeCancel(std::exchange(m_canceller, nullptr));
    if (m_connection)
        PQfinish(std::exchange(m_connection, nullptr));
}

// Clears a cancel left from an earlier call and drains its wake-up, so the new call is neither
// woken nor aborted by it.
PostgresConnection::Call::Call(PostgresConnection &connection) : m_connection(connection)
{
    const std::lock_guard lock(m_connection.m_callMutex);
    m_connection.m_inFlight = true;
    m_connection.m_cancelRequested = false;
    eventfd_t ignored = 0;
    ::eventfd_read(m_connection.m_wake, &ignored);
}

PostgresConnection::Call::~Call()
{
    const std::lock_guard lock(m_connection.m_callMutex);
    m_connection.m_inFlight = false;
}

// A cancel outside a Call is dropped. The eventfd write wakes a poll blocked in waitForSocket.
void PostgresConnection::cancel()
{
    const std::lock_guard lock(m_callMutex);
    if (!m_inFlight)
        return;
    m_cancelRequested = true;
    ::eventfd_write(m_wake, 1);
}

void PostgresConnection::connect(std::chrono::milliseconds timeout)
{
    const ParameterArrays arrays(m_parameters);
    // The final 1 lets a dbname value hold a full connection string.
    m_connection = PQconnectStartParams(arrays.keywords.data(), arrays.values.data(), 1);
    if (!m_connection)
        throw RecordStoreError(Kind::failed, QStringLiteral("Could not start a connection to the sync server."));
    const auto deadline = Clock::now() + timeout;
    bool made = false;
    PostgresPollingStatusType state =
        PQstatus(m_connection) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            throw connectionFailure(made);
        const Wait wait = waitForSocket(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline, true);
        if (wait == Wait::cancelled)
            throw cancelled();
        if (wait == Wait::timedOut)
            throw RecordStoreError(Kind::unreachable,
                                   QStringLiteral("Could not connect to the sync server: no answer within %1 seconds.")
                                       .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
        state = PQconnectPoll(m_connection);
        // Once the connection gets past acceptance, this stays true for connectionFailure, even if
        // a later state is CONNECTION_BAD.
        made = made || connectionWasMade(PQstatus(m_connection));
    }
    // Nonblocking mode is what lets PQflush and the send functions return instead of blocking the
    // poll loop.
    if (PQsetnonblocking(m_connection, 1) != 0)
        throwLost();
    // Notices ("relation ... already exists, skipping") are for people at a
    // prompt; libpq would print them on standard error.
    PQsetNoticeProcessor(
        m_connection, [](void *, const char *) {}, nullptr);
    // Taken once per connection. awaitResult uses it to send cancels.
    m_canceller = PQgetCancel(m_connection);
}

RecordStoreError PostgresConnection::connectionFailure(bool connectionMade)
{
    QString message =
        QStringLiteral("Could not connect to the sync server: ") + libpqMessage(PQerrorMessage(m_connection));
    // The kind of failure never comes from the message: a server that is
    // starting, stopping or recovering turns connections away, and only a
    // ping tells that apart from a refusal.
    const ParameterArrays arrays(m_parameters);
    const PGPing ping = PQpingParams(arrays.keywords.data(), arrays.values.data(), 1);
    // If the connection had been made, a failure counts as refused unless the server rejects
    // pings, as it does while starting, stopping or recovering. A wrong password after the
    // connection was made, with ping OK, gives refused. A server that is down gives unreachable.
    // Before that point, only unusable parameters, where ping makes no attempt, count as refused.
    bool refused = connectionMade ? ping != PQPING_REJECT : ping == PQPING_NO_ATTEMPT;
    // The hint is added only when libpq wanted a password and the file has group or other
    // permission bits.
    if (refused && PQconnectionNeedsPassword(m_connection) && passwordFileIsIgnored())
        message += QStringLiteral(" (~/.pgpass is ignored while others can read it: chmod 600 ~/.pgpass)");
    return RecordStoreError(refused ? Kind::refused : Kind::unreachable, message);
}

// Returns ready for any event on the socket, errors and hang-ups included. A deadline is checked
// before each poll, and with no deadline the wait is unbounded. EINTR just retries. Cancellation
// is rechecked on every pass.
PostgresConnection::Wait PostgresConnection::waitForSocket(short events, std::optional<Clock::time_point> deadline,
                                                           bool cancellable)
{
    for (;;) {
        if (cancellable && cancelRequested())
            return Wait::cancelled;
        if (PQsocket(m_connection) < 0)
            throwLost();
        pollfd descriptors[2] = {{PQsocket(m_connection), events, 0}, {m_wake, POLLIN, 0}};
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return Wait::timedOut;
            // Each poll waits at most 60 seconds. A deadline 90 seconds away polls for 60000 ms,
            // then about 30000.
            timeout = int(std::min<qint64>(left.count(), 60'000));
        }
        const int ready = ::poll(descriptors, 2, timeout);
        if (ready < 0 && errno != EINTR)
            throwLost();
        // Draining the wake-up keeps the next poll from returning at once. The loop then sees
        // cancelRequested.
        if (descriptors[1].revents & POLLIN) {
            eventfd_t ignored = 0;
            ::eventfd_read(m_wake, &ignored);
        }
        if (ready > 0 && descriptors[0].revents != 0)
            return Wait::ready;
    }
}

void PostgresConnection::prepare(const char *name, const char *sql, const QList<Oid> &types)
{
    // Prepared statements are sent and awaited one at a time, like every other statement here.
    if (!PQsendPrepare(m_connection, name, sql, int(types.size()), types.constData()))
        throwLost();
    awaitResult(true);
}

PostgresResult PostgresConnection::execute(const char *name, const QList<PostgresValue> &parameters)
{
    const BoundParameters bound(parameters);
    // Checked before sending, so a call cancelled beforehand sends nothing to the server.
    if (cancelRequested())
        throw cancelled();
    if (!PQsendQueryPrepared(m_connection, name, bound.count(), bound.values.data(), bound.lengths.data(),
                             bound.formats.data(), 1))
        throwLost();
    return awaitResult(true);
}

PostgresResult PostgresConnection::executeOnce(const char *sql, const QList<PostgresValue> &parameters)
{
    const BoundParameters bound(parameters);
    if (cancelRequested())
        throw cancelled();
    if (!PQsendQueryParams(m_connection, sql, bound.count(), nullptr, bound.values.data(), bound.lengths.data(),
                           bound.formats.data(), 1))
        throwLost();
    return awaitResult(true);
}

void PostgresConnection::executeScript(const QByteArray &sql)
{
    if (cancelRequested())
        throw cancelled();
    if (!PQsendQuery(m_connection, sql.constData()))
        throwLost();
    awaitResult(true);
}

void PostgresConnection::rollback()
{
    // Does nothing without a usable connection. It is not cancellable, so a pending cancel cannot
    // stop the rollback, and its errors are swallowed.
    if (!m_connection || PQstatus(m_connection) != CONNECTION_OK || !PQsendQuery(m_connection, "ROLLBACK"))
        return;
    try {
        awaitResult(false);
    } catch (const RecordStoreError &) {}
}

// First flushes the outgoing query, then reads results until PQgetResult returns null. It keeps
// the first error result and the last successful one, and an error wins over success. A requested
// cancel is reported even when the answer completed.
PostgresResult PostgresConnection::awaitResult(bool cancellable)
{
    bool cancelSent = false;
    const auto wait = [&](short events) {
        // cancelSent turns off cancellation after the first PQcancel, so each call sends only one
        // and later waits read on to the end.
        if (waitForSocket(events, std::nullopt, cancellable && !cancelSent) == Wait::cancelled) {
            // The server ends the statement; its answer still arrives and is
            // read to the end, so that the connection stays usable.
            char error[256];
            // The error text PQcancel writes is not used. Even when the cancel request fails, the
            // statement's answer is still read.
            PQcancel(m_canceller, error, int(sizeof error));
            cancelSent = true;
        }
    };
    for (;;) {
        const int flushed = PQflush(m_connection);
        if (flushed == 0)
            break;
        if (flushed < 0)
            throwLost();
        // As libpq requires in nonblocking mode, this waits for either direction and consumes
        // input while the output drains, so the server cannot stall by waiting for its replies to
        // be read.
        wait(POLLIN | POLLOUT);
        if (!PQconsumeInput(m_connection))
            throwLost();
    }
    std::optional<PostgresResult> last;
    std::optional<PostgresResult> failure;
    for (;;) {
        while (PQisBusy(m_connection)) {
            wait(POLLIN);
            if (!PQconsumeInput(m_connection))
                throwLost();
        }
        PGresult *next = PQgetResult(m_connection);
        if (!next)
            break;
        PostgresResult result(next);
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
            if (!failure)
                failure.emplace(std::move(result));
        } else {
            last.emplace(std::move(result));
        }
    }
    if (cancellable && cancelRequested())
        throw cancelled();
    if (failure)
        throwQueryError(failure->get());
    // No result at all counts as a lost connection.
    if (!last)
        throwLost();
    return std::move(*last);
}

void PostgresConnection::throwQueryError(const PGresult *result)
{
    // An error caused by a broken connection is reported as a lost connection instead of a query
    // error.
    if (PQstatus(m_connection) == CONNECTION_BAD)
        throwLost();
    const QByteArray sqlState(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    // Only the primary message: details can quote a row's values.
    const QString primary = libpqMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    // SQLSTATE class 08 covers connection exceptions, and 57P covers operator intervention such as
    // a shutdown. Both mean the server is unavailable, and every other state means the request
    // failed.
    const bool unavailable = sqlState.startsWith("08") || sqlState.startsWith("57P");
    throw PostgresQueryError(unavailable ? Kind::unreachable : Kind::failed,
                             QStringLiteral("The sync server could not complete the request: %1 (%2)")
                                 .arg(primary, QString::fromLatin1(sqlState)),
                             sqlState);
}

void PostgresConnection::throwLost()
{
    // libpq's own error message for the connection is appended.
    throw RecordStoreError(Kind::unreachable, QStringLiteral("The connection to the sync server was lost: ")
                                                  + libpqMessage(PQerrorMessage(m_connection)));
}

} // namespace quorin
