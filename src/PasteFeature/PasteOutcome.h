#pragma once

#include "PasteFeature/CopyOnlyReason.h"

#include <QDebug>

namespace quorin {

// What a paste did.
class PasteOutcome {
public:
    enum class Kind {
        pasted,     // the clipboard was written and Ctrl+V sent
        copiedOnly, // the clipboard was written, no keystroke sent (see reason())
        failed,     // nothing happened: nothing to paste, or the item could not be loaded
    };

    static PasteOutcome pasted() { return PasteOutcome(Kind::pasted, CopyOnlyReason::directPasteDisabled()); }
    static PasteOutcome copiedOnly(CopyOnlyReason reason) { return PasteOutcome(Kind::copiedOnly, std::move(reason)); }
    static PasteOutcome failed() { return PasteOutcome(Kind::failed, CopyOnlyReason::directPasteDisabled()); }

    Kind kind() const noexcept { return m_kind; }
    // Only meaningful for copiedOnly.
    const CopyOnlyReason &reason() const noexcept { return m_reason; }

    friend bool operator==(const PasteOutcome &a, const PasteOutcome &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::copiedOnly || a.m_reason == b.m_reason);
    }
    friend size_t qHash(const PasteOutcome &outcome, size_t seed = 0)
    {
        return outcome.m_kind == Kind::copiedOnly ? hashFields(seed, int(outcome.m_kind), outcome.m_reason)
                                                  : hashFields(seed, int(outcome.m_kind));
    }

private:
    PasteOutcome(Kind kind, CopyOnlyReason reason) : m_kind(kind), m_reason(std::move(reason)) {}

    Kind m_kind;
    CopyOnlyReason m_reason;
};

// "pasted", "copiedOnly(secureInput(culprit: \"Vault\"))", "failed", ...
QDebug operator<<(QDebug debug, const PasteOutcome &outcome);

} // namespace quorin
