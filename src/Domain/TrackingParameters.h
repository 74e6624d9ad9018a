#pragma once

#include "Domain/RawRepresentation.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// How many nested search-engine redirect links are unwrapped at most.
inline constexpr int redirectUnwrappingDepth = 4;

// `text`, an http or https address, without its tracking query parameters and
// unwrapped from search-engine redirect links. Nothing when the text is not
// such an address or nothing would change. Every parameter that stays is
// written exactly as it was (its percent-encoding untouched); only removed
// parameters and their separators go.
std::optional<QString> cleanTrackingParameters(QStringView text);

// The cleaner behind cleanTrackingParameters, with the number of redirect
// links it may still unwrap.
std::optional<QString> cleanURL(QStringView text, int depth);

struct CleanedRepresentations {
    QList<RawRepresentation> representations;
    // True exactly when the plain-text representation was replaced.
    bool didClean = false;
};

// `representations` with the first plain-text representation cleaned; every
// other representation stays exactly as it was.
CleanedRepresentations cleanedTrackingURLRepresentations(const QList<RawRepresentation> &representations);

} // namespace quorin
