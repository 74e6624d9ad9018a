#pragma once

#include "Database/Cursor.h"
#include "Database/DatabaseConfiguration.h"
#include "Database/DatabaseValue.h"
#include "Database/SqlText.h"
#include "Database/Statement.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace quorin {

struct StatementCacheEntry;

// One SQLite connection. Used by one thread at a time: the pool and the queue
// hand it to the work they run and never share it between threads at once.
//
// Statements are prepared once per SQL text and cached; `execute` and `query`
// bind their arguments in order to the statement's parameters:
//
//     connection.execute("UPDATE t SET name = ? WHERE id = ?", name, id);
//     for (const Row &row : connection.query("SELECT id FROM t WHERE k = ?", kind)) ...
class Connection {
public:
    enum class Access {
        readWrite,       // creates the file when missing
        readOnly,        // a reader of a database that this process writes
        foreignReadOnly, // another application's store: nothing created or written
    };
    enum class TransactionKind { deferred, immediate };

    // Opens (and, for readWrite, creates) the database at `path`; ":memory:"
    // opens a private in-memory database. A foreignReadOnly connection never
    // creates or writes a file: a store at rest (no write-ahead log in use) is
    // opened as immutable, so SQLite makes no -wal or -shm beside it.
    // Registers uuid(), quorin_write_tag() and quorin_new_item_identity(), and
    // applies the configuration's foreign keys and busy timeout. Throws DatabaseError, also when a
    // readWrite database can only be read (the file or its folder is not
    // writable).
    static std::unique_ptr<Connection> open(const QString &path, Access access,
                                            const DatabaseConfiguration &configuration);
    ~Connection();

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The cached statement for `sql`, which must hold exactly one statement.
    Statement prepare(const SqlText &sql);

    // Runs one statement to completion; returns the rows it changed.
    template<typename... Args>
    qint64 execute(const SqlText &sql, const Args &...args)
    {
        Statement statement = prepare(sql);
        statement.bind(args...);
        return statement.execute();
    }

    // Runs one query; the cursor yields its rows.
    template<typename... Args>
    Cursor query(const SqlText &sql, const Args &...args)
    {
        Statement statement = prepare(sql);
        statement.bind(args...);
        return Cursor(std::move(statement));
    }

    // The same with a list of values, one per parameter in order.
    template<std::ranges::input_range Values>
    qint64 executeValues(const SqlText &sql, const Values &values)
    {
        Statement statement = prepare(sql);
        statement.bindValues(values);
        return statement.execute();
    }
    template<std::ranges::input_range Values>
    Cursor queryValues(const SqlText &sql, const Values &values)
    {
        Statement statement = prepare(sql);
        statement.bindValues(values);
        return Cursor(std::move(statement));
    }

    // Runs every statement of `sql` in turn, without parameters and without
    // caching (schema changes, pragmas).
    void executeScript(const SqlText &sql);

    // Runs `work` in a transaction: commits when it returns, rolls back and
    // rethrows when it throws.
    void transaction(TransactionKind kind, const std::function<void(Connection &)> &work);

    bool isInsideTransaction() const;

    // The tag of the write running on this connection (see
    // DatabaseWriter::write), which the SQL function quorin_write_tag()
    // returns; NULL outside a tagged write. Set for the scope's lifetime.
    class WriteTagScope {
    public:
        WriteTagScope(Connection &connection, const QString &tag);
        ~WriteTagScope();
        WriteTagScope(const WriteTagScope &) = delete;
        WriteTagScope &operator=(const WriteTagScope &) = delete;

    private:
        Connection &m_connection;
    };

    // Defines, or defines anew, the SQL function `name` without arguments:
    // each call returns what `body` returns. Not deterministic, so every
    // evaluation calls it. Throws DatabaseError.
    void defineFunction(const char *name, std::function<DatabaseValue()> body);
    // The same with one argument.
    void defineFunction(const char *name, std::function<DatabaseValue(const DatabaseValue &)> body);

    // quorin_new_item_identity(contentHash): the identifier a new clipboard
    // item with that content takes, or NULL for a new one (always, unless
    // defined anew).
    static constexpr char newItemIdentityFunction[] = "quorin_new_item_identity";
    // Reads `count` bytes from `offset` of the blob in `column` of row
    // `rowid` of `table` into `into`, and gives the blob's whole size (with a
    // count of 0, only the size). The pages are read past the connection's
    // memory map, so a large value read piece by piece leaves no mapped pages
    // resident. Nothing when there is no such row, the value is no blob or
    // text, or the range is outside it. Call it inside a transaction.
    std::optional<qint64> readBlob(const char *table, const char *column, qint64 rowid, qint64 offset, char *into,
                                   qint64 count);
    // Gives back the file's pages that the connection's memory map brought
    // into the process's resident memory (after a read of many rows, say):
    // the map is left and taken anew, empty. Between statements.
    void dropMappedPages();
    // While it lasts, the connection reads the file's pages past its memory
    // map, a few at a time through its own small page cache: a read of many
    // rows then brings none of them into the process's resident memory. The
    // map is left when it begins, with the pages it had brought in, and
    // taken anew, empty, when it ends. Made and ended between statements.
    // Both concern the main database's map: an attached database keeps its
    // own setting.
    class UnmappedReads {
    public:
        explicit UnmappedReads(Connection &connection);
        // A map that cannot be taken anew stays left: the reads go on past it.
        ~UnmappedReads();
        UnmappedReads(const UnmappedReads &) = delete;
        UnmappedReads &operator=(const UnmappedReads &) = delete;

    private:
        Connection &m_connection;
        const qint64 m_mapped;
    };

    // Writes `count` bytes from `from` at `offset` of that blob, which keeps
    // its size (make room with zeroblob(n)): SQLite's own insert would build
    // the whole row in memory first. Triggers do not see the write. Throws
    // DatabaseError, also when there is no such row or the range is outside
    // the blob.
    void writeBlob(const char *table, const char *column, qint64 rowid, qint64 offset, const char *from, qint64 count);

    // While `*stop` is raised, every statement of this connection stops
    // within a few thousand steps of SQLite's virtual machine and fails with
    // SQLITE_INTERRUPT, however long it would run otherwise (a view that
    // recurses for ever, say); once it is lowered, statements run again.
    // Any thread may raise it; it must outlive the connection or the next
    // call. nullptr stops watching.
    void interruptWhen(const std::atomic<bool> *stop);

    // The largest text or blob, in bytes, that a statement of this connection
    // may read whole or make; one larger fails the statement with
    // SQLITE_TOOBIG. length() and typeof() of a column read only the record's
    // header, whatever the value's size.
    void limitValueSize(int bytes);

    // Copies the committed pages of the write-ahead log into the file and,
    // with `truncate`, cuts the log to nothing, without ever waiting for
    // another connection: false when one was in the way (a write under way,
    // or with `truncate` a read of an older state), and the pages copied so
    // far stay copied. Between transactions. Throws DatabaseError (a full
    // disk, say).
    bool checkpoint(bool truncate);

    qint64 lastInsertRowId() const;
    QString path() const { return m_path; }
    sqlite3 *handle() const noexcept { return m_handle; }

    // Commit observation, for the connection that writes: records the tables
    // whose rows each transaction changes, and hands out, per committed
    // transaction and in commit order, the tables it changed. Also makes
    // every DELETE remove its rows one by one, so that a DELETE without WHERE
    // is seen like any other.
    void trackChanges();
    std::vector<std::vector<std::string>> takeCommittedChanges();

private:
    friend class Statement;

    // Leaves the memory map, giving its size for takeMemoryMap (0: none).
    qint64 leaveMemoryMap();
    void takeMemoryMap(qint64 size);

    Connection(sqlite3 *handle, QString path);
    void recycle(sqlite3_stmt *statement, StatementCacheEntry *entry, std::vector<QByteArray> &&buffers) noexcept;
    void evictIdleStatements() noexcept;

    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

    static int onCommit(void *connection);
    static void onRollback(void *connection);
    static void onUpdate(void *connection, int operation, const char *database, const char *table, long long rowid);
    static int authorize(void *connection, int action, const char *table, const char *, const char *, const char *);
    static void writeTagFunction(sqlite3_context *context, int, sqlite3_value **);
    static int checkInterruption(void *stop);

    sqlite3 *m_handle;
    QString m_path;
    int m_busyTimeoutMilliseconds = 0;
    std::unordered_map<std::string, std::unique_ptr<StatementCacheEntry>, StringHash, std::equal_to<>> m_statements;
    std::vector<std::string> m_pendingChanges;
    std::vector<std::vector<std::string>> m_committedChanges;
    bool m_authorizingDrop = false;
    std::optional<QByteArray> m_writeTag;
};

} // namespace quorin
