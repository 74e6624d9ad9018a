#pragma once

#include <QHashFunctions>

#include <optional>

namespace quorin {

// Field-by-field hashing for the plain value records (Qt has no qHash for
// std::optional).
template<typename T>
size_t hashCombine(size_t seed, const T &value)
{
    using ::qHash;
    return seed ^ (qHash(value, 0) + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

template<typename T>
size_t hashCombine(size_t seed, const std::optional<T> &value)
{
    seed = hashCombine(seed, value.has_value());
    return value ? hashCombine(seed, *value) : seed;
}

template<typename... Fields>
size_t hashFields(size_t seed, const Fields &...fields)
{
    ((seed = hashCombine(seed, fields)), ...);
    return seed;
}

} // namespace quorin
