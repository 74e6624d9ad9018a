/*
 * Gives AppShortcut a form for QDebug output and builds HotkeyClient's test value. That value is
 * one static struct of nine placeholder operations, built on first use and copied out on each
 * call. Each operation is named "HotkeyClient." followed by its member name.
 */
#include "Clients/HotkeyClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

// Writes the shortcut as its raw key, so debug output shows the same value that rawKey gives.
QDebug operator<<(QDebug debug, AppShortcut shortcut)
{
    return debug << rawKey(shortcut);
}

HotkeyClient HotkeyClientKey::testValue()
{
    // events and takenChanged fall back to a default-constructed Subscription. None of the
    // fallback lambdas takes any arguments, so none of them can call holds, use onPress or touch
    // the receiver.
    static const HotkeyClient placeholder{
        .events = placeholderOperation<Subscription, AppShortcut, std::function<void()>>("HotkeyClient.events",
                                                                                         [] { return Subscription(); }),
        .shortcut = placeholderOperation<std::optional<StoredShortcut>, const QString &>(
            "HotkeyClient.shortcut", [] { return std::optional<StoredShortcut>(); }),
        .setShortcut = placeholderOperation<void, const QString &, const std::optional<StoredShortcut> &>(
            "HotkeyClient.setShortcut", [] {}),
        .isTaken = placeholderOperation<bool, const QString &>("HotkeyClient.isTaken", [] { return false; }),
        .takenChanged = placeholderOperation<Subscription, std::function<void()>>("HotkeyClient.takenChanged",
                                                                                  [] { return Subscription(); }),
        .setPaused = placeholderOperation<void, bool>("HotkeyClient.setPaused", [] {}),
        .keysymForScanCode = placeholderOperation<std::optional<quint32>, quint32>(
            "HotkeyClient.keysymForScanCode", [] { return std::optional<quint32>(); }),
        .holdKeysAfter =
            placeholderOperation<void, AppShortcut, std::function<bool()>>("HotkeyClient.holdKeysAfter", [] {}),
        .releaseHeldKeys = placeholderOperation<void, QObject *>("HotkeyClient.releaseHeldKeys", [] {}),
    };
    return placeholder;
}

} // namespace quorin
