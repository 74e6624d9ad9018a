#pragma once

#include "Core/Sha256Digest.h"

#include <QByteArrayView>
#include <QString>

namespace quorin {

// contentHash (see Classification.h) of representations given one at a time
// in its order (by type identifier, then by bytes, both compared as unsigned
// bytes, a prefix first), as a database returns them sorted: none is held.
class SortedContentHash {
public:
    void add(QByteArrayView utf8Type, QByteArrayView bytes)
    {
        m_digest.update(utf8Type);
        m_digest.update(bytes);
    }
    QString finish() { return m_digest.finalizeHex(); }

private:
    Sha256Digest m_digest;
};

} // namespace quorin
