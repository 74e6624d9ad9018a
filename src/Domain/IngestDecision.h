#pragma once

#include "Domain/ClassifiedContent.h"
#include "Domain/IgnoreReason.h"
#include "Domain/IgnoreRules.h"
#include "Domain/RawCapture.h"

#include <variant>

namespace quorin {

// Whether a capture is stored, and as what, or ignored, and why.
class IngestDecision {
public:
    static IngestDecision ignore(IgnoreReason reason) { return IngestDecision(reason); }
    static IngestDecision store(ClassifiedContent content) { return IngestDecision(std::move(content)); }

    bool isIgnore() const noexcept { return std::holds_alternative<IgnoreReason>(m_value); }
    // Only for an ignored capture.
    IgnoreReason reason() const { return std::get<IgnoreReason>(m_value); }
    // Only for a stored capture.
    const ClassifiedContent &content() const { return std::get<ClassifiedContent>(m_value); }

    friend bool operator==(const IngestDecision &, const IngestDecision &) = default;
    friend size_t qHash(const IngestDecision &decision, size_t seed = 0)
    {
        return decision.isIgnore() ? hashFields(seed, 0, decision.reason()) : hashFields(seed, 1, decision.content());
    }

private:
    explicit IngestDecision(std::variant<IgnoreReason, ClassifiedContent> value) : m_value(std::move(value)) {}

    std::variant<IgnoreReason, ClassifiedContent> m_value;
};

// The first of these that applies: Quorin's own write; a transient marker
// (current or legacy); a concealed marker (current or a password manager's),
// when the rules ignore those; an auto-generated marker, when the rules ignore
// those; a source application on the ignore list; nothing storable. Markers
// count among the capture's type identifiers and its representations' types
// alike. Otherwise the classified content is stored.
IngestDecision decideIngest(const RawCapture &capture, const IgnoreRules &rules);

} // namespace quorin
