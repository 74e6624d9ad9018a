#pragma once

#include <QList>

#include <cstddef>

namespace quorin {

// A list's hash: its length, then each element in order (with the element
// type's own qHash).
template<typename T>
size_t qHashList(const QList<T> &list, size_t seed) noexcept
{
    using ::qHash;
    seed = qHash(list.size(), seed);
    for (const T &element : list)
        seed = qHash(element, seed);
    return seed;
}

} // namespace quorin
