/*
 * Adapts X11GlobalHotkeys to HotkeyClient. Each events call builds a subscribe step that declares
 * the shortcut's name once per client and then subscribes onPress. That step runs at once when the
 * caller is on the registry's thread and is otherwise queued to it. Its cancellation takes the
 * same route, so subscribing and cancelling touch the registry only on its own thread. The
 * remaining members call the registry directly, and takenChanged connects to its Qt signal.
 */
#include "ClientsLive/X11/HotkeyClientLive.h"

#include <QSet>
#include <QThread>

namespace quorin {

HotkeyClient liveHotkeyClient(std::shared_ptr<X11GlobalHotkeys> hotkeys)
{
    // Names this client has already declared, shared by all of its streams; read and written only
    // inside the subscribe step, which runs on the registry's thread.
    struct Declared {
        QSet<QString> names; // GUI thread
    };
    const auto declared = std::make_shared<Declared>();
    return HotkeyClient{
        .events = [hotkeys, declared](AppShortcut shortcut, std::function<void()> onPress) -> Subscription {
            // The registry is used on its own thread only: from elsewhere the
            // subscription (and its end) are handed over in order.
            auto subscription = std::make_shared<X11GlobalHotkeys::Subscription>();
            auto subscribe = [hotkeys, declared, shortcut, subscription, onPress = std::move(onPress)] {
                // Only the first stream of a name declares it, and only activatePanel gets a
                // default; a second events call for the same shortcut just subscribes again.
                if (!declared->names.contains(rawKey(shortcut))) {
                    declared->names.insert(rawKey(shortcut));
                    hotkeys->declare(rawKey(shortcut), shortcut == AppShortcut::activatePanel
                                                           ? std::optional(defaultActivatePanelShortcut)
                                                           : std::nullopt);
                }
                *subscription = hotkeys->subscribe(rawKey(shortcut), onPress);
            };
            // Already on the registry's thread: subscribing synchronously fills the handle before
            // it is returned.
            if (QThread::currentThread() == hotkeys->thread()) {
                subscribe();
                return Subscription([subscription] { subscription->cancel(); });
            }
            QMetaObject::invokeMethod(hotkeys.get(), std::move(subscribe), Qt::QueuedConnection);
            // Capturing hotkeys keeps the registry alive until the queued cancel has been posted
            // to it.
            return Subscription([hotkeys, subscription] {
                QMetaObject::invokeMethod(
                    hotkeys.get(), [subscription] { subscription->cancel(); }, Qt::QueuedConnection);
            });
        },
        .shortcut = [hotkeys](const QString &name) { return hotkeys->shortcut(name); },
        .setShortcut =
            [hotkeys](const QString &name, const std::optional<StoredShortcut> &shortcut) {
                hotkeys->setShortcut(name, shortcut);
            },
        .isTaken = [hotkeys](const QString &name) { return hotkeys->isTaken(name); },
        .takenChanged =
            [hotkeys](std::function<void()> onChange) {
                // The registry is also the connection's context, so onChange runs on its thread
                // and the connection ends when the registry is destroyed.
                const QMetaObject::Connection connection = QObject::connect(
                    hotkeys.get(), &X11GlobalHotkeys::takenChanged, hotkeys.get(), std::move(onChange));
                return Subscription([connection] { QObject::disconnect(connection); });
            },
        .setPaused = [hotkeys](bool paused) { hotkeys->setPaused(paused); },
        .keysymForScanCode = [hotkeys](quint32 scanCode) { return hotkeys->firstLevelKeysym(scanCode); },
        .holdKeysAfter =
            [hotkeys](AppShortcut shortcut, std::function<bool()> holds) {
                hotkeys->holdKeysAfter(rawKey(shortcut), std::move(holds));
            },
        .releaseHeldKeys = [hotkeys](QObject *receiver) { hotkeys->releaseHeldKeys(receiver); },
    };
}

} // namespace quorin
