#include "Domain/RawCapture.h"

namespace quorin {

size_t qHash(const RawCapture &capture, size_t seed)
{
    // The set has no order: combine its members commutatively.
    const size_t types = qHashRangeCommutative(capture.typeIdentifiers.begin(), capture.typeIdentifiers.end());
    return hashFields(seed, qHashRange(capture.representations.begin(), capture.representations.end()), types,
                      capture.sourceBundleID, capture.changeCount);
}

} // namespace quorin
