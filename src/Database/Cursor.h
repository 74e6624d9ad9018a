#pragma once

#include "Database/Statement.h"

#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin {

// The rows of a query, read one at a time:
//
//     for (const Row &row : connection.query("SELECT name FROM t WHERE id = ?", id))
//         names << row.text(0);
//     std::vector<Item> items = connection.query(sql, limit).all(decodeItem);
//     std::optional<qint64> top = connection.query("SELECT max(x) FROM t").first(
//         [](const Row &row) { return row.integer(0); });
//
// A cursor owns its statement; the rows it yields are views into it.
class Cursor {
public:
    explicit Cursor(Statement statement) noexcept : m_statement(std::move(statement)) {}

    // Steps to the next row; false when there is none.
    bool next() { return m_statement.step(); }
    Row row() const noexcept { return m_statement.row(); }

    // Every remaining row through `decode` (const Row & -> value).
    template<typename F>
    auto all(F &&decode) -> std::vector<std::decay_t<std::invoke_result_t<F &, const Row &>>>
    {
        std::vector<std::decay_t<std::invoke_result_t<F &, const Row &>>> values;
        while (next()) {
            const Row current = row();
            values.push_back(decode(current));
        }
        return values;
    }

    // The next row through `decode`, or nothing when there is none.
    template<typename F>
    auto first(F &&decode) -> std::optional<std::decay_t<std::invoke_result_t<F &, const Row &>>>
    {
        if (!next())
            return std::nullopt;
        const Row current = row();
        return decode(current);
    }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row *;
        using reference = const Row &;

        Iterator() = default;
        explicit Iterator(Cursor *cursor) : m_cursor(cursor), m_row(cursor->row()) { advance(); }

        reference operator*() const noexcept { return m_row; }
        pointer operator->() const noexcept { return &m_row; }
        Iterator &operator++()
        {
            advance();
            return *this;
        }
        void operator++(int) { advance(); }
        friend bool operator==(const Iterator &a, const Iterator &b) noexcept { return a.m_cursor == b.m_cursor; }

    private:
        void advance()
        {
            if (!m_cursor->next())
                m_cursor = nullptr;
        }

        Cursor *m_cursor = nullptr;
        Row m_row{nullptr};
    };

    Iterator begin() { return Iterator(this); }
    Iterator end() noexcept { return {}; }

    Statement &statement() noexcept { return m_statement; }

private:
    Statement m_statement;
};

} // namespace quorin
