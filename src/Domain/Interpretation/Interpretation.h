#pragma once

#include "Domain/Interpretation/InterpretationKind.h"
#include "Domain/Interpretation/InterpretationValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// How a piece of copied text can be read (a colour, coordinates, ...), with the
// same content in other notations.
struct Interpretation {
    // Format identifier of the candidate it came from ("color", "coords").
    QString sourceFormat;
    // Nominally 0 to 1.
    double confidence = 0;
    // One-line summary shown above the values ("Color").
    QString headline;
    InterpretationKind kind;
    // The rows offered for copying and pasting, in display order.
    QList<InterpretationValue> values;
    std::optional<QString> notice;

    // The rows the user can step through, copy and paste: one "ISO" row with
    // the instant's ISO text for a timestamp, the kind's own list for a
    // key-value table, `values` for every other kind.
    QList<InterpretationValue> actionableValues() const;

    // Member-wise: texts by canonical equivalence, the confidence numerically
    // (NaN equals nothing), lists element by element, an absent notice differs
    // from an empty one.
    friend bool operator==(const Interpretation &a, const Interpretation &b);
};

size_t qHash(const Interpretation &interpretation, size_t seed = 0) noexcept;

} // namespace quorin
