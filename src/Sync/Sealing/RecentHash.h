#pragma once

#include <QHash>

#include <utility>

namespace quorin {

// A hash of what a long session learns, bounded by what its recent calls
// need: a newer part, what was learnt since the older part was last
// forgotten, and an older part, the newer one as it was then.
// forgetOlderOnceFull (at the start of a call, between calls) forgets the
// older part once the newer holds more than `kept` entries, and the newer
// becomes the older; a look-up of an older entry takes it into the newer
// part, so that what a call reads survives the forgetting at the start of
// the next.
template <typename Key, typename Value>
class RecentHash {
public:
    explicit RecentHash(qsizetype kept) : m_kept(kept) {}

    void insert(const Key &key, const Value &value)
    {
        m_older.remove(key);
        m_newer.insert(key, value);
    }

    // The value of `key`, or none.
    const Value *find(const Key &key)
    {
        if (const auto found = m_newer.constFind(key); found != m_newer.cend())
            return &*found;
        const auto older = m_older.constFind(key);
        if (older == m_older.cend())
            return nullptr;
        const auto taken = m_newer.insert(key, *older);
        m_older.erase(older);
        return &*taken;
    }

    // The value of `key` (a default one when none), without taking it in.
    Value value(const Key &key) const
    {
        const auto found = m_newer.constFind(key);
        return found != m_newer.cend() ? *found : m_older.value(key);
    }

    void forgetOlderOnceFull()
    {
        if (m_newer.size() <= m_kept)
            return;
        m_older = std::exchange(m_newer, {});
    }

    void clear()
    {
        m_newer.clear();
        m_older.clear();
    }

    qsizetype size() const { return m_newer.size() + m_older.size(); }

private:
    qsizetype m_kept;
    QHash<Key, Value> m_newer;
    QHash<Key, Value> m_older;
};

} // namespace quorin
