#pragma once

#include <QHashFunctions>

namespace quorin {

// Whether a paste removes tracking parameters from a link.
enum class URLCleaningMode {
    automatic,        // as the URL-cleaning preference says
    clean,            // always
    preserveOriginal, // never
};

inline size_t qHash(URLCleaningMode mode, size_t seed = 0) noexcept
{
    return ::qHash(int(mode), seed);
}

} // namespace quorin
