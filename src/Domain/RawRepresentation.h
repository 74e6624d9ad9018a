#pragma once

#include "Domain/ValueHash.h"

#include <QByteArray>
#include <QString>

namespace quorin {

// One representation of clipboard content: a type identifier with its bytes.
struct RawRepresentation {
    QString uti;
    QByteArray data;

    friend bool operator==(const RawRepresentation &, const RawRepresentation &) = default;
};

inline size_t qHash(const RawRepresentation &representation, size_t seed = 0)
{
    return hashFields(seed, representation.uti, representation.data);
}

} // namespace quorin
