#pragma once

#include "Sync/Stores/Postgres/PostgresValue.h"
#include "Sync/Stores/RecordStoreError.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace quorin {

// A failed query, with PostgreSQL's error code (SQLSTATE).
class PostgresQueryError : public RecordStoreError {
public:
    PostgresQueryError(Kind kind, const QString &message, QByteArray sqlState)
        : RecordStoreError(kind, message)
        , m_sqlState(std::move(sqlState))
    {}

    const QByteArray &sqlState() const noexcept { return m_sqlState; }

private:
    QByteArray m_sqlState;
};

// One libpq connection that never blocks on the network unwatched: every wait
// polls the socket beside a wake-up descriptor, so that cancel() from another
// thread ends the call in flight. Used by one thread at a time; cancel()
// from any thread.
class PostgresConnection {
public:
    explicit PostgresConnection(SyncConnectionParameters parameters);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // Connects within `timeout`. A failure before the connection was made
    // (no such host, connection refused, the timeout) is unreachable; one
    // after it is refused (TLS, authentication, an unknown role or
    // database), unless the server says it is starting or stopping.
    void connect(std::chrono::milliseconds timeout);
    PGconn *handle() const { return m_connection; }

    // Marks a call of the store: cancel() ends only a call in flight.
    class Call {
    public:
        explicit Call(PostgresConnection &connection);
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        PostgresConnection &m_connection;
    };
    // Any thread. Ends the call in flight with a cancelled error: a query
    // is cancelled on the server (PQcancel), a connection attempt abandoned.
    void cancel();

    void prepare(const char *name, const char *sql, const QList<Oid> &types);
    PostgresResult execute(const char *name, const QList<PostgresValue> &parameters);
    // One statement with parameters, not prepared.
    PostgresResult executeOnce(const char *sql, const QList<PostgresValue> &parameters = {});
    // SQL text of one or more statements without parameters.
    void executeScript(const QByteArray &sql);
    // Ends a failed transaction; never throws and is never cancelled.
    void rollback();
    // Ends the connection.
    void close();

private:
    enum class Wait { ready, timedOut, cancelled };

    Wait waitForSocket(short events, std::optional<std::chrono::steady_clock::time_point> deadline, bool cancellable);
    PostgresResult awaitResult(bool cancellable);
    RecordStoreError connectionFailure(bool connectionMade);
    [[noreturn]] void throwQueryError(const PGresult *result);
    [[noreturn]] void throwLost();
    bool cancelRequested() const { return m_cancelRequested.load(); }

    SyncConnectionParameters m_parameters;
    PGconn *m_connection = nullptr;
    PGcancel *m_canceller = nullptr;
    int m_wake = -1;
    std::mutex m_callMutex; // orders cancel() against the start and end of calls
    bool m_inFlight = false;
    std::atomic<bool> m_cancelRequested = false;
};

} // namespace quorin
