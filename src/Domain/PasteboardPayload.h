#pragma once

#include "Domain/RawRepresentation.h"

#include <QList>

namespace quorin {

// What one write puts on the clipboard: the representations, in order.
struct PasteboardPayload {
    QList<RawRepresentation> representations;

    friend bool operator==(const PasteboardPayload &, const PasteboardPayload &) = default;
};

inline size_t qHash(const PasteboardPayload &payload, size_t seed = 0)
{
    return qHashRange(payload.representations.begin(), payload.representations.end(), seed);
}

} // namespace quorin
