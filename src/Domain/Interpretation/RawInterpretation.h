#pragma once

#include "Domain/Interpretation/RawInterpretationDisplay.h"
#include "Domain/Interpretation/RawInterpretationValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// A candidate reading of a copied text, as an interpreter proposes it. The
// rule table (cardInterpretation) decides whether it is shown and which of its
// values survive.
struct RawInterpretation {
    // Looked up in the rule table exactly as written (case-sensitive).
    QString sourceFormat;
    // How sure the interpreter is, nominally 0 to 1.
    double confidence = 0;
    QString headline;
    // Every notation the interpreter produced.
    QList<RawInterpretationValue> values;
    // What becomes the interpretation's kind; absent means plain.
    std::optional<RawInterpretationDisplay> richDisplay;
    std::optional<QString> notice;

    // Member-wise, as Interpretation compares: texts by canonical
    // equivalence, the confidence numerically (NaN equals nothing), lists
    // element by element, absent differs from present.
    friend bool operator==(const RawInterpretation &a, const RawInterpretation &b);
};

size_t qHash(const RawInterpretation &interpretation, size_t seed = 0) noexcept;

} // namespace quorin
