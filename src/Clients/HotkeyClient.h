#pragma once

#include "Clients/AppShortcut.h"
#include "Clients/StoredShortcut.h"
#include "Clients/Subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// The global shortcuts.
struct HotkeyClient {
    // Calls `onPress` once for each press of the shortcut (auto-repeat gives
    // no further presses), on the GUI thread and in order, until the returned
    // subscription is destroyed. A stream that has finished returns an empty
    // subscription and never calls `onPress`. Any thread.
    std::function<Subscription(AppShortcut shortcut, std::function<void()> onPress)> events;

    // The shortcut stored under a name ("activatePanel"); nothing when none
    // is. GUI thread.
    std::function<std::optional<StoredShortcut>(const QString &name)> shortcut;
    // Stores a recorded shortcut under a name at once, or clears it with
    // nothing, and grabs again: the streams deliver the new shortcut's
    // presses without a restart. GUI thread.
    std::function<void(const QString &name, const std::optional<StoredShortcut> &shortcut)> setShortcut;
    // Whether another application holds the shortcut of a name (asked for
    // names that have a stream). GUI thread.
    std::function<bool(const QString &name)> isTaken;
    // Calls `onChange` on the GUI thread whenever the answers of isTaken may
    // have changed, until the subscription is destroyed. GUI thread.
    std::function<Subscription(std::function<void()> onChange)> takenChanged;
    // Pauses (true) or resumes (false) every grab of Quorin's own, so that a
    // shortcut being recorded reaches the recorder. GUI thread.
    std::function<void(bool paused)> setPaused;
    // The key symbol at the first level of a key's native scan code (the X
    // key code); nothing when the key types none. GUI thread.
    std::function<std::optional<quint32>(quint32 nativeScanCode)> keysymForScanCode;
    // A press of `shortcut` for which `holds()` answers true (asked at the
    // press, on the GUI thread) holds the keys typed after it, however late
    // the program hears of the press: they reach no window until
    // releaseHeldKeys() hands them over, in the order typed, or a few seconds
    // have passed (they are dropped then). Replaces an earlier call's for
    // the shortcut. GUI thread.
    std::function<void(AppShortcut shortcut, std::function<bool()> holds)> holdKeysAfter;
    // Ends the hold under way, if any: the keyboard goes back to where the
    // focus is, and the keys held are sent to `receiver` (a window), in
    // order; null: they are dropped. GUI thread.
    std::function<void(QObject *receiver)> releaseHeldKeys;
};

struct HotkeyClientKey {
    using Value = HotkeyClient;
    static constexpr const char *name = "hotkeyClient";
    // Reports each call and returns a stream that has already finished; no
    // shortcut is stored or taken, and no key has a symbol.
    static HotkeyClient testValue();
};

} // namespace quorin
