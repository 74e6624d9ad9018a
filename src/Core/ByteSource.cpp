/*
 * Backs a ByteSource either with a captured QByteArray or with a caller's read function; readAll
 * sizes one buffer from size and fills it with a single read.
 */
#include "Core/ByteSource.h"

#include <cstring>

namespace quorin {

ByteSource::ByteSource(QByteArray bytes)
    : size(bytes.size())
    , read([bytes = std::move(bytes)](qint64 offset, char *into, qint64 count) {
        // Rejects negative or out-of-range requests without copying; for size 10, offset 8 and
        // count 3, the sum 11 exceeds 10 and the read fails.
        if (offset < 0 || count < 0 || offset + count > bytes.size())
            return false;
        std::memcpy(into, bytes.constData() + offset, size_t(count));
        return true;
    })
{}

ByteSource::ByteSource(qint64 size, std::function<bool(qint64 offset, char *into, qint64 count)> read)
    : size(size)
    , read(std::move(read))
{}

std::optional<QByteArray> ByteSource::readAll() const
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // A size of zero skips the read and yields an empty array.
    if (size > 0 && !read(0, bytes.data(), size))
        return std::nullopt;
    return bytes;
}

} // namespace quorin
