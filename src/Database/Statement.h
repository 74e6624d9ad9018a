#pragma once

#include "Database/DatabaseValue.h"
#include "Database/Row.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <optional>
#include <ranges>
#include <type_traits>
#include <vector>

struct sqlite3_stmt;

namespace quorin {

class Connection;
struct StatementCacheEntry;

// A prepared statement, borrowed from its connection's statement cache and
// given back (reset, bindings cleared) when destroyed. Move-only; it must not
// outlive its connection, and like the connection it is used by one thread at
// a time.
//
//     Statement insert = connection.prepare("INSERT INTO t(a, b) VALUES (?, ?)");
//     insert.bind(name, 42).execute();
//
// Values are always bound, never spliced into SQL text. Bindable: integers,
// doubles, QString / QStringView / UTF-8 `const char *` (TEXT), QByteArray
// (BLOB), nullptr / std::nullopt / std::monostate (NULL), std::optional of any
// of them, and DatabaseValue. An empty QString binds the empty text and an
// empty QByteArray the empty blob, never NULL.
class Statement {
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    ~Statement();

    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Resets the statement and binds `args` to parameters 1...N. Throws
    // DatabaseError when N differs from the statement's parameter count.
    template<typename... Args>
    Statement &bind(const Args &...args)
    {
        reset();
        checkArgumentCount(int(sizeof...(Args)));
        int index = 1;
        (bindValue(index++, args), ...);
        return *this;
    }

    // Resets the statement and binds each value of `values` (a list of
    // DatabaseValue, such as a record's column values) in order.
    template<std::ranges::input_range Values>
    Statement &bindValues(const Values &values)
    {
        reset();
        checkArgumentCount(int(std::ranges::distance(values)));
        int index = 1;
        for (const auto &value : values)
            bindValue(index++, value);
        return *this;
    }

    // Binds one value to parameter `index` (1-based).
    void bindValue(int index, std::nullptr_t);
    void bindValue(int index, std::nullopt_t) { bindValue(index, nullptr); }
    void bindValue(int index, std::monostate) { bindValue(index, nullptr); }
    void bindValue(int index, const QString &value);
    void bindValue(int index, QStringView value);
    void bindValue(int index, const char *utf8); // nullptr binds NULL
    void bindValue(int index, const QByteArray &value);
    void bindValue(int index, const DatabaseValue &value);
    template<std::integral T>
    void bindValue(int index, T value)
    {
        static_assert(!(std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)), "SQLite integers are signed 64-bit");
        bindInteger(index, qint64(value));
    }
    template<std::floating_point T>
    void bindValue(int index, T value)
    {
        bindDouble(index, double(value));
    }
    template<typename T>
    void bindValue(int index, const std::optional<T> &value)
    {
        if (value)
            bindValue(index, *value);
        else
            bindValue(index, nullptr);
    }

    int parameterCount() const;
    // The index of a named parameter (":name", "@name", "$name"), 0 if none.
    int parameterIndex(const char *name) const;

    // Runs the statement to its next row: true when a row is ready (read it
    // with row()), false when the statement is done. Throws DatabaseError.
    bool step();
    // Runs the statement to completion, ignoring any rows. Returns the number
    // of rows changed by it (for INSERT, UPDATE and DELETE).
    qint64 execute();
    Row row() const noexcept { return Row(m_statement); }

    // Rewinds the statement and clears its bindings.
    void reset();

    QString sql() const;
    sqlite3_stmt *handle() const noexcept { return m_statement; }

private:
    friend class Connection;
    Statement(Connection *connection, sqlite3_stmt *statement, StatementCacheEntry *entry,
              std::vector<QByteArray> buffers) noexcept;

    void checkArgumentCount(int count) const;
    void bindInteger(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindUtf8(int index, QByteArray utf8);
    void check(int resultCode); // after every bind
    void release() noexcept;

    Connection *m_connection = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    StatementCacheEntry *m_entry = nullptr; // null: finalize instead of caching
    std::vector<QByteArray> m_boundBuffers; // TEXT and BLOB bound without a copy
    bool m_clean = true;                    // not stepped, nothing bound since the last reset
};

} // namespace quorin
