#pragma once

#include "Domain/RawRepresentation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quorin {

// What one read of the clipboard produced: the bytes of each readable type
// present, in the order read; every type identifier offered, whether or not
// its bytes were read (markers are seen here); the source application when
// known; and the clipboard's change count at the time of the read.
struct RawCapture {
    RawCapture() = default;
    RawCapture(QList<RawRepresentation> representations, std::optional<QString> sourceBundleID, qint64 changeCount,
               QSet<QString> typeIdentifiers)
        : representations(std::move(representations))
        , typeIdentifiers(std::move(typeIdentifiers))
        , sourceBundleID(std::move(sourceBundleID))
        , changeCount(changeCount)
    {}

    QList<RawRepresentation> representations;
    QSet<QString> typeIdentifiers;
    std::optional<QString> sourceBundleID;
    qint64 changeCount = 0;

    friend bool operator==(const RawCapture &, const RawCapture &) = default;
};

size_t qHash(const RawCapture &capture, size_t seed = 0);

} // namespace quorin
