#include "Database/Connection.h"

#include "Core/Logging.h"
#include "Database/DatabaseError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorin {

// The idle statements prepared for one SQL text, and how many of them are
// borrowed right now.
struct StatementCacheEntry {
    struct Idle {
        sqlite3_stmt *statement;
        std::vector<QByteArray> buffers; // empty, its capacity kept for the next use
    };
    std::vector<Idle> idle;
    int borrowed = 0;
};

namespace {

// Distinct SQL texts kept per connection. Past this, idle statements are
// finalized and prepared again on their next use.
constexpr size_t statementCacheCapacity = 128;

// uuid(): a fresh random (version 4) UUID as 36 lower-case characters. Not
// deterministic, so every evaluation (each row of a multi-row insert, each
// column default) yields a new value.
void uuidFunction(sqlite3_context *context, int, sqlite3_value **)
{
    static constexpr char digits[] = "0123456789abcdef";
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    char text[36];
    int out = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[out++] = '-';
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[out++] = digits[byte >> 4];
        text[out++] = digits[byte & 0x0f];
    }
    sqlite3_result_text(context, text, int(sizeof text), SQLITE_TRANSIENT);
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The URI of a store opened read-only. A store at rest (no write-ahead log
// with content beside it) is opened as immutable: SQLite then takes no locks
// and makes no -wal or -shm file, so the folder stays exactly as it was. A
// store whose log holds content is read through its log, so that the latest
// committed state is seen, with its index opened read-only: SQLite then uses
// the index of a process that has the store open, or else reads the log into
// memory, and writes to neither. Without the index the log cannot be read
// without creating one, and the store is read as immutable from the main file
// alone.
QByteArray readOnlyUri(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QFileInfo wal(absolute + QStringLiteral("-wal"));
    bool immutable = !wal.exists() || wal.size() == 0;
    if (!immutable && !QFileInfo::exists(absolute + QStringLiteral("-shm"))) {
        qCWarning(lcDatabase, "%s has a write-ahead log without its index; reading the main file only",
                  qPrintable(absolute));
        immutable = true;
    }
    QUrl url = QUrl::fromLocalFile(absolute);
    url.setQuery(immutable ? QStringLiteral("mode=ro&immutable=1") : QStringLiteral("mode=ro&readonly_shm=1"));
    return url.toEncoded();
}

} // namespace

Connection::Connection(sqlite3 *handle, QString path) : m_handle(handle), m_path(std::move(path))
{}

std::unique_ptr<Connection> Connection::open(const QString &path, Access access,
                                             const DatabaseConfiguration &configuration)
{
    const bool inMemory = path == QLatin1String(":memory:");
    const QString location = inMemory ? path : QFileInfo(path).absoluteFilePath();
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    QByteArray name;
    if (access == Access::foreignReadOnly && !inMemory) {
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = readOnlyUri(location);
    } else {
        flags |= access == Access::readWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        name = QFile::encodeName(location);
    }

    sqlite3 *handle = nullptr;
    const int result = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        const DatabaseError error = DatabaseError::fromConnection(handle, result);
        sqlite3_close_v2(handle);
        throw error;
    }
    // SQLite quietly falls back to reading when the file or its folder cannot
    // be written; a store opened to be written must fail here instead of
    // dropping every later write.
    if (access == Access::readWrite && sqlite3_db_readonly(handle, "main") == 1) {
        sqlite3_close_v2(handle);
        throw DatabaseError(SQLITE_READONLY, QStringLiteral("%1 can only be opened read-only").arg(location));
    }
    std::unique_ptr<Connection> connection(new Connection(handle, location));
    sqlite3_extended_result_codes(handle, 1);
    connection->m_busyTimeoutMilliseconds = int(configuration.busyTimeout.count());
    sqlite3_busy_timeout(handle, connection->m_busyTimeoutMilliseconds);
    const int registered = sqlite3_create_function_v2(handle, "uuid", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                                      uuidFunction, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK)
        throw DatabaseError::fromConnection(handle, registered);
    const int tagRegistered =
        sqlite3_create_function_v2(handle, "quorin_write_tag", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, connection.get(),
                                   &Connection::writeTagFunction, nullptr, nullptr, nullptr);
    if (tagRegistered != SQLITE_OK)
        throw DatabaseError::fromConnection(handle, tagRegistered);
    // The identity a new clipboard item takes, by its content hash: none
    // here (the item gets a new one); sync's capture names the one of an
    // item it pruned while the server knew it.
    connection->defineFunction(newItemIdentityFunction,
                               [](const DatabaseValue &) -> DatabaseValue { return DatabaseValue(); });
    connection->executeScript(configuration.foreignKeysEnabled ? "PRAGMA foreign_keys = ON"
                                                               : "PRAGMA foreign_keys = OFF");
    if (configuration.memoryMapSize > 0) {
        // A PRAGMA takes no bound parameter; the text is built from a number.
        const std::string mapSize = "PRAGMA mmap_size = " + std::to_string(configuration.memoryMapSize);
        connection->executeScript(std::string_view(mapSize));
    }
    return connection;
}

Connection::~Connection()
{
    for (auto &[sql, entry] : m_statements) {
        // A statement left over would use the freed handle: stop here, in
        // every build, rather than go on into a use after free.
        if (entry->borrowed != 0)
            qFatal("Connection: a statement outlives its connection");
        for (const auto &idle : entry->idle)
            sqlite3_finalize(idle.statement);
    }
    sqlite3_close_v2(m_handle);
}

qint64 Connection::leaveMemoryMap()
{
    // Set per connection; nothing of it is in use between statements. Left,
    // it is unmapped with the pages it had brought in.
    // The main database's map alone: an attached one keeps its own setting.
    qint64 mapped = 0;
    if (Cursor size = query("PRAGMA main.mmap_size"); size.next())
        mapped = size.row().integer(0);
    if (mapped > 0)
        executeScript("PRAGMA main.mmap_size = 0");
    return mapped;
}

void Connection::takeMemoryMap(qint64 size)
{
    if (size <= 0)
        return;
    const std::string mapSize = "PRAGMA main.mmap_size = " + std::to_string(size);
    executeScript(std::string_view(mapSize));
}

void Connection::dropMappedPages()
{
    takeMemoryMap(leaveMemoryMap());
}

Connection::UnmappedReads::UnmappedReads(Connection &connection)
    : m_connection(connection)
    , m_mapped(connection.leaveMemoryMap())
{}

Connection::UnmappedReads::~UnmappedReads()
{
    try {
        m_connection.takeMemoryMap(m_mapped);
    } catch (...) {
        // Reading past the map is slower, never wrong.
    }
}

std::optional<qint64> Connection::readBlob(const char *table, const char *column, qint64 rowid, qint64 offset,
                                           char *into, qint64 count)
{
    const UnmappedReads unmapped(*this);
    sqlite3_blob *blob = nullptr;
    std::optional<qint64> size;
    if (sqlite3_blob_open(m_handle, "main", table, column, rowid, 0, &blob) == SQLITE_OK) {
        const qint64 bytes = sqlite3_blob_bytes(blob);
        if (offset >= 0 && count >= 0 && offset + count <= bytes
            && (count == 0 || sqlite3_blob_read(blob, into, int(count), int(offset)) == SQLITE_OK))
            size = bytes;
    }
    sqlite3_blob_close(blob);
    return size;
}

void Connection::writeBlob(const char *table, const char *column, qint64 rowid, qint64 offset, const char *from,
                           qint64 count)
{
    sqlite3_blob *blob = nullptr;
    int result = sqlite3_blob_open(m_handle, "main", table, column, rowid, 1, &blob);
    if (result == SQLITE_OK) {
        if (offset < 0 || count < 0 || offset + count > sqlite3_blob_bytes(blob))
            result = SQLITE_RANGE;
        else if (count > 0)
            result = sqlite3_blob_write(blob, from, int(count), int(offset));
    }
    sqlite3_blob_close(blob);
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(m_handle, result);
}

Statement Connection::prepare(const SqlText &sql)
{
    const std::string_view text = sql.utf8();
    auto found = m_statements.find(text);
    if (found != m_statements.end() && !found->second->idle.empty()) {
        StatementCacheEntry *entry = found->second.get();
        StatementCacheEntry::Idle idle = std::move(entry->idle.back());
        entry->idle.pop_back();
        ++entry->borrowed;
        return Statement(this, idle.statement, entry, std::move(idle.buffers));
    }

    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    int result =
        sqlite3_prepare_v3(m_handle, text.data(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(m_handle, result, fromUtf8(text));
    if (!statement)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no statement in SQL"), fromUtf8(text));
    // Whatever follows the first statement must be blank or comments: a second
    // statement would otherwise be silently ignored.
    const std::string_view rest = text.substr(size_t(tail - text.data()));
    if (!rest.empty()) {
        sqlite3_stmt *second = nullptr;
        result = sqlite3_prepare_v2(m_handle, rest.data(), int(rest.size()), &second, nullptr);
        sqlite3_finalize(second);
        if (result != SQLITE_OK || second) {
            sqlite3_finalize(statement);
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("SQL holds more than one statement"), fromUtf8(text));
        }
    }

    if (found == m_statements.end()) {
        if (m_statements.size() >= statementCacheCapacity)
            evictIdleStatements();
        found = m_statements.emplace(std::string(text), std::make_unique<StatementCacheEntry>()).first;
    }
    StatementCacheEntry *entry = found->second.get();
    ++entry->borrowed;
    return Statement(this, statement, entry, {});
}

void Connection::recycle(sqlite3_stmt *statement, StatementCacheEntry *entry,
                         std::vector<QByteArray> &&buffers) noexcept
{
    --entry->borrowed;
    entry->idle.push_back({statement, std::move(buffers)});
}

void Connection::evictIdleStatements() noexcept
{
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        for (const auto &idle : it->second->idle)
            sqlite3_finalize(idle.statement);
        it->second->idle.clear();
        if (it->second->borrowed == 0)
            it = m_statements.erase(it);
        else
            ++it;
    }
}

void Connection::executeScript(const SqlText &sql)
{
    const std::string text(sql.utf8());
    char *message = nullptr;
    const int result = sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        const QString reason = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_free(message);
        const int code = sqlite3_extended_errcode(m_handle);
        throw DatabaseError((code & 0xff) == (result & 0xff) ? code : result, reason, fromUtf8(text));
    }
}

void Connection::transaction(TransactionKind kind, const std::function<void(Connection &)> &work)
{
    execute(kind == TransactionKind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    try {
        work(*this);
        execute("COMMIT");
    } catch (...) {
        if (isInsideTransaction()) {
            try {
                execute("ROLLBACK");
            } catch (const DatabaseError &error) {
                qCWarning(lcDatabase, "Rollback failed: %s", error.what());
            }
        }
        throw;
    }
}

bool Connection::isInsideTransaction() const
{
    return sqlite3_get_autocommit(m_handle) == 0;
}

Connection::WriteTagScope::WriteTagScope(Connection &connection, const QString &tag) : m_connection(connection)
{
    m_connection.m_writeTag = tag.toUtf8();
}

Connection::WriteTagScope::~WriteTagScope()
{
    m_connection.m_writeTag.reset();
}

void Connection::writeTagFunction(sqlite3_context *context, int, sqlite3_value **)
{
    const auto *self = static_cast<const Connection *>(sqlite3_user_data(context));
    if (!self->m_writeTag) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_text(context, self->m_writeTag->constData(), int(self->m_writeTag->size()), SQLITE_TRANSIENT);
}

namespace {

void setResult(sqlite3_context *context, const DatabaseValue &value)
{
    if (const auto *integer = std::get_if<qint64>(&value)) {
        sqlite3_result_int64(context, *integer);
    } else if (const auto *real = std::get_if<double>(&value)) {
        sqlite3_result_double(context, *real);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if (const auto *bytes = std::get_if<QByteArray>(&value)) {
        sqlite3_result_blob(context, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(context);
    }
}

DatabaseValue argumentValue(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return DatabaseValue();
    }
}

} // namespace

void Connection::defineFunction(const char *name, std::function<DatabaseValue()> body)
{
    using Body = std::function<DatabaseValue()>;
    const auto call = [](sqlite3_context *context, int, sqlite3_value **) {
        setResult(context, (*static_cast<Body *>(sqlite3_user_data(context)))());
    };
    // SQLite owns the body from here on, also when defining fails.
    const int result =
        sqlite3_create_function_v2(m_handle, name, 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, new Body(std::move(body)), call,
                                   nullptr, nullptr, [](void *body) { delete static_cast<Body *>(body); });
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(m_handle, result);
}

void Connection::defineFunction(const char *name, std::function<DatabaseValue(const DatabaseValue &)> body)
{
    using Body = std::function<DatabaseValue(const DatabaseValue &)>;
    const auto call = [](sqlite3_context *context, int, sqlite3_value **arguments) {
        setResult(context, (*static_cast<Body *>(sqlite3_user_data(context)))(argumentValue(arguments[0])));
    };
    const int result =
        sqlite3_create_function_v2(m_handle, name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, new Body(std::move(body)), call,
                                   nullptr, nullptr, [](void *body) { delete static_cast<Body *>(body); });
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(m_handle, result);
}

void Connection::interruptWhen(const std::atomic<bool> *stop)
{
    // The handler runs every 1,000 instructions: a few microseconds apart.
    constexpr int instructions = 1000;
    sqlite3_progress_handler(m_handle, stop ? instructions : 0, stop ? &Connection::checkInterruption : nullptr,
                             const_cast<std::atomic<bool> *>(stop));
}

int Connection::checkInterruption(void *stop)
{
    return static_cast<const std::atomic<bool> *>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
}

void Connection::limitValueSize(int bytes)
{
    sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, bytes);
}

bool Connection::checkpoint(bool truncate)
{
    // A truncating checkpoint waits for other connections through the busy
    // handler; here it gives up at once instead.
    sqlite3_busy_timeout(m_handle, 0);
    int logFrames = 0;
    int copiedFrames = 0;
    const int result =
        sqlite3_wal_checkpoint_v2(m_handle, nullptr, truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                                  &logFrames, &copiedFrames);
    sqlite3_busy_timeout(m_handle, m_busyTimeoutMilliseconds);
    if ((result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED)
        return false;
    if (result != SQLITE_OK)
        throw DatabaseError::fromConnection(m_handle, result);
    return copiedFrames == logFrames;
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

void Connection::trackChanges()
{
    sqlite3_update_hook(m_handle, &Connection::onUpdate, this);
    sqlite3_commit_hook(m_handle, &Connection::onCommit, this);
    sqlite3_rollback_hook(m_handle, &Connection::onRollback, this);
    sqlite3_set_authorizer(m_handle, &Connection::authorize, this);
}

std::vector<std::vector<std::string>> Connection::takeCommittedChanges()
{
    return std::exchange(m_committedChanges, {});
}

void Connection::onUpdate(void *connection, int, const char *, const char *table, long long)
{
    auto &pending = static_cast<Connection *>(connection)->m_pendingChanges;
    // Bulk changes hit one table row after row: check the latest first.
    if (!pending.empty() && pending.back() == table)
        return;
    if (std::find(pending.begin(), pending.end(), table) == pending.end())
        pending.emplace_back(table);
}

int Connection::onCommit(void *connection)
{
    auto *self = static_cast<Connection *>(connection);
    if (!self->m_pendingChanges.empty())
        self->m_committedChanges.push_back(std::exchange(self->m_pendingChanges, {}));
    return 0; // let the commit proceed
}

void Connection::onRollback(void *connection)
{
    static_cast<Connection *>(connection)->m_pendingChanges.clear();
}

int Connection::authorize(void *connection, int action, const char *table, const char *, const char *, const char *)
{
    // SQLite empties a table by a DELETE without WHERE ("truncate
    // optimization") without calling the update hook. Answering IGNORE to the
    // DELETE turns that off: the rows are deleted one by one, and seen.
    //
    // DROP TABLE and DROP VIEW ask for the same DELETE right after their own
    // action, and IGNORE there would make the drop silently do nothing: that
    // DELETE is allowed as it is.
    bool &authorizingDrop = static_cast<Connection *>(connection)->m_authorizingDrop;
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
        authorizingDrop = true;
        return SQLITE_OK;
    case SQLITE_DELETE:
        if (std::exchange(authorizingDrop, false))
            return SQLITE_OK;
        if (table && std::strncmp(table, "sqlite_", 7) != 0)
            return SQLITE_IGNORE;
        return SQLITE_OK;
    default:
        authorizingDrop = false;
        return SQLITE_OK;
    }
}

} // namespace quorin
