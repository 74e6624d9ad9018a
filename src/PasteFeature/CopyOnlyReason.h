#pragma once

#include "Domain/ValueHash.h"

#include <QString>

#include <optional>

namespace quorin {

// Why a paste stopped after writing the clipboard instead of sending Ctrl+V.
class CopyOnlyReason {
public:
    enum class Kind {
        directPasteDisabled, // the request asked for copy only
        noAccessibility,     // Quorin may not send keystrokes (or sending failed)
        secureInput,         // an application holds secure keyboard entry
        focusMoved,          // the window the paste was for lost the focus before the keystroke
    };

    static CopyOnlyReason directPasteDisabled() { return CopyOnlyReason(Kind::directPasteDisabled, {}); }
    static CopyOnlyReason noAccessibility() { return CopyOnlyReason(Kind::noAccessibility, {}); }
    static CopyOnlyReason focusMoved() { return CopyOnlyReason(Kind::focusMoved, {}); }
    // `culprit`: the name of the application holding secure entry, when known.
    static CopyOnlyReason secureInput(std::optional<QString> culprit)
    {
        return CopyOnlyReason(Kind::secureInput, std::move(culprit));
    }

    Kind kind() const noexcept { return m_kind; }
    const std::optional<QString> &culprit() const noexcept { return m_culprit; }

    friend bool operator==(const CopyOnlyReason &, const CopyOnlyReason &) = default;
    friend size_t qHash(const CopyOnlyReason &reason, size_t seed = 0)
    {
        return hashFields(seed, int(reason.m_kind), reason.m_culprit);
    }

private:
    CopyOnlyReason(Kind kind, std::optional<QString> culprit) : m_kind(kind), m_culprit(std::move(culprit)) {}

    Kind m_kind;
    std::optional<QString> m_culprit;
};

} // namespace quorin
