/*
 * Turns the paste engine's copy-only reasons into notice messages, and gives the message line and
 * the headline for the paste keystroke remembered for the user's window.
 */
#include "PanelFeature/Controller/HUDMessage.h"

namespace quorin {

// Each reason kind maps to the message of the same kind; only secure input carries the culprit
// over.
HUDMessage HUDMessage::from(const CopyOnlyReason &reason)
{
    switch (reason.kind()) {
    case CopyOnlyReason::Kind::secureInput:
        return secureInput(reason.culprit());
    case CopyOnlyReason::Kind::directPasteDisabled:
        return directPasteDisabled();
    case CopyOnlyReason::Kind::noAccessibility:
        return noAccessibility();
    case CopyOnlyReason::Kind::focusMoved:
        return focusMoved();
    }
    // A kind outside the enum falls back to the direct-paste-off message.
    return directPasteDisabled();
}

QString HUDMessage::text() const
{
    switch (m_kind) {
    case Kind::secureInput:
        return m_culprit ? QStringLiteral("Secure input active in ") + *m_culprit
                         : QStringLiteral("Secure input is active");
    case Kind::directPasteDisabled:
        return QStringLiteral("Direct Paste is off");
    case Kind::noAccessibility:
        return QStringLiteral("Accessibility permission needed — click to open settings");
    case Kind::focusMoved:
        return QStringLiteral("Focus moved to another window");
    }
    // A kind outside the enum gives an empty line.
    return {};
}

QString hudHeadline(PasteKeystroke keystroke)
{
    switch (keystroke) {
    case PasteKeystroke::ctrlV:
        // Ctrl+V shares the closing return with any keystroke outside the enum.
        break;
    case PasteKeystroke::ctrlShiftV:
        return QStringLiteral("Copied — press Ctrl+Shift+V to paste");
    case PasteKeystroke::shiftInsert:
        return QStringLiteral("Copied — press Shift+Insert to paste");
    }
    return QStringLiteral("Copied — press Ctrl+V to paste");
}

} // namespace quorin
