#pragma once

#include <QHash>
#include <QStringView>

#include <list>
#include <optional>
#include <utility>

namespace quorin {

// A map bounded by the bytes its entries take: each entry is inserted with
// its cost, and when the total passes the budget the least recently used
// entries go first. Looking an entry up makes it the most recently used. An
// entry that alone costs more than the budget is not kept.
//
// Not synchronised: its owner guards it.
template<typename Key, typename Value>
class LruByteCache {
public:
    explicit LruByteCache(qint64 budget) : m_budget(budget) {}

    // The value under `key`, now the most recently used; nothing when absent.
    std::optional<Value> get(const Key &key)
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.cend())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, *found);
        return (*found)->value;
    }

    bool contains(const Key &key) { return get(key).has_value(); }

    // Puts `value` under `key` (replacing what was there) as the most
    // recently used entry, then evicts until the total fits the budget.
    void insert(const Key &key, Value value, qint64 cost)
    {
        remove(key);
        if (cost > m_budget)
            return;
        m_entries.push_front(Entry{key, std::move(value), cost});
        m_index.insert(key, m_entries.begin());
        m_total += cost;
        while (m_total > m_budget) {
            const Entry &oldest = m_entries.back();
            m_total -= oldest.cost;
            m_index.remove(oldest.key);
            m_entries.pop_back();
        }
    }

    void remove(const Key &key)
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.cend())
            return;
        m_total -= (*found)->cost;
        m_entries.erase(*found);
        m_index.erase(found);
    }

    qint64 totalCost() const { return m_total; }
    qsizetype size() const { return qsizetype(m_index.size()); }

private:
    struct Entry {
        Key key;
        Value value;
        qint64 cost;
    };

    const qint64 m_budget;
    qint64 m_total = 0;
    std::list<Entry> m_entries; // most recently used first
    QHash<Key, typename std::list<Entry>::iterator> m_index;
};

// The cost of an entry under a text key: the key's UTF-16 bytes, the value's
// `valueBytes` and a fixed share for the entry's own bookkeeping.
inline qint64 textEntryCost(QStringView key, qint64 valueBytes = 0)
{
    constexpr qint64 bookkeeping = 64;
    return key.size() * qint64(sizeof(char16_t)) + valueBytes + bookkeeping;
}

} // namespace quorin
