#pragma once

#include "Clients/PasteKeystroke.h"
#include "Domain/ValueHash.h"
#include "PasteFeature/CopyOnlyReason.h"

#include <QString>

#include <optional>

namespace quorin {

// What the copy-only notice says about why a pick was copied and not pasted.
class HUDMessage {
public:
    enum class Kind {
        secureInput,         // an application holds secure keyboard entry (`culprit`, when known)
        directPasteDisabled, // the user switched direct paste off
        noAccessibility,     // Quorin may not send the paste keystroke
        focusMoved,          // the window the pick was for did not have the focus for the keystroke
    };

    static HUDMessage secureInput(std::optional<QString> culprit) { return HUDMessage(Kind::secureInput, culprit); }
    static HUDMessage directPasteDisabled() { return HUDMessage(Kind::directPasteDisabled, {}); }
    static HUDMessage noAccessibility() { return HUDMessage(Kind::noAccessibility, {}); }
    static HUDMessage focusMoved() { return HUDMessage(Kind::focusMoved, {}); }
    // The message for the paste engine's reason, case by case.
    static HUDMessage from(const CopyOnlyReason &reason);

    Kind kind() const noexcept { return m_kind; }
    const std::optional<QString> &culprit() const noexcept { return m_culprit; }

    // The message line: "Secure input active in " and the culprit unchanged,
    // "Secure input is active", "Direct Paste is off", "Accessibility
    // permission needed — click to open settings", or "Focus moved to another
    // window".
    QString text() const;

    friend bool operator==(const HUDMessage &, const HUDMessage &) = default;
    friend size_t qHash(const HUDMessage &message, size_t seed = 0)
    {
        return hashFields(seed, int(message.m_kind), message.m_culprit);
    }

private:
    HUDMessage(Kind kind, std::optional<QString> culprit) : m_kind(kind), m_culprit(std::move(culprit)) {}

    Kind m_kind;
    std::optional<QString> m_culprit;
};

// The notice's fixed first line, with the key that pastes in the window the
// user came from: Ctrl+Shift+V or Shift+Insert in a terminal, Ctrl+V elsewhere.
QString hudHeadline(PasteKeystroke keystroke);

} // namespace quorin
