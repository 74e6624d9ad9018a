#pragma once

#include "Domain/Interpretation/Interpretation.h"
#include "Domain/Interpretation/RawInterpretation.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace quorin {

// The interpretation a card shows for `input` (the text as copied, untrimmed),
// chosen from interpreters' candidates by the rule table:
// - a candidate counts only when its source format has a rule (compared whole
//   and case-sensitively), the trimmed input passes that rule's plausibility
//   test and its confidence reaches the larger of the rule's minimum and
//   `minConfidence` (NaN never does);
// - the most confident one wins, the earlier one on a tie;
// - its values are filtered by the rule (by label, by priority, currency
//   targets or none at all) and repeated display texts dropped, the first
//   kept;
// - a currency or conversion-query winner left without values gives nothing,
//   without trying another candidate;
// - its display becomes the kind (plain when absent).
// Nothing when no candidate counts. Pure; any thread.
std::optional<Interpretation> cardInterpretation(const QList<RawInterpretation> &candidates, QStringView input,
                                                 double minConfidence);

} // namespace quorin
