#pragma once

#include "Clients/CarbonKeys.h"
#include "Platform/X11/ShortcutStore.h"
#include "Platform/X11/X11KeyboardHold.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {

// Global hot keys: XGrabKey on the root window (with the NumLock and CapsLock
// variants) over Qt's own X connection, whose key events reach us through a
// native event filter. Shortcuts are named ("activatePanel") and kept in the
// ShortcutStore. A shortcut is grabbed while it has at least one subscriber,
// once however many there are; every subscriber hears each press once, in
// order, on the GUI thread. Auto-repeated presses are dropped. A shortcut that
// another client holds is reported as taken: isTaken() and takenChanged()
// (the log's debug output names it once each time it is taken). GUI thread
// only.
//
// A press can hold the keys typed after it for the window it opens (see
// holdKeysAfter): the grabs freeze the keyboard at a press (a synchronous
// grab), so that the server keeps what is typed next however late the
// program hears of the press, and the press lets it go on once the hold has
// taken the keyboard.
class X11GlobalHotkeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Ends one subscription when destroyed.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }
        void cancel();

    private:
        friend class X11GlobalHotkeys;
        Subscription(X11GlobalHotkeys *owner, quint64 id) : m_owner(owner), m_id(id) {}
        QPointer<X11GlobalHotkeys> m_owner;
        quint64 m_id = 0;
    };

    // Grabs through Qt's X connection; when Qt runs on another platform,
    // nothing is grabbed and no press is ever delivered.
    explicit X11GlobalHotkeys(ShortcutStore store, QObject *parent = nullptr);
    ~X11GlobalHotkeys() override;

    // Declares a name with its initial shortcut, stored only when the
    // preferences hold no entry for the name yet.
    void declare(const QString &name, const std::optional<StoredShortcut> &initial);

    [[nodiscard]] Subscription subscribe(const QString &name, std::function<void()> onPress);

    std::optional<StoredShortcut> shortcut(const QString &name) const;
    // Stores a new shortcut for `name` (nothing clears it) and grabs again.
    void setShortcut(const QString &name, const std::optional<StoredShortcut> &shortcut);
    // Reads every stored shortcut again and grabs again; for changes made to
    // the preferences elsewhere.
    void reload();

    // Gives up every grab while paused (a shortcut being recorded must reach
    // the recorder, not Quorin) and grabs again on resuming. Shortcuts stored
    // meanwhile are grabbed on resuming.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // The unshifted first-group key symbol of an X key code in the current
    // layout; nothing without one (or without an X connection).
    std::optional<quint32> firstLevelKeysym(quint32 keycode) const;

    // A press of `name` for which `holds()` answers true (asked at the
    // press) holds the keys typed after it (X11KeyboardHold) until
    // releaseHeldKeys(), or for a few seconds at most. Replaces an earlier
    // call's for the name.
    void holdKeysAfter(const QString &name, std::function<bool()> holds);
    // Ends the hold under way: the keyboard goes back, and the keys held go
    // to `receiver`, in the order typed (null: dropped).
    void releaseHeldKeys(QObject *receiver);

    // Whether another client holds the shortcut of `name`.
    bool isTaken(const QString &name) const;
    QStringList takenNames() const;

Q_SIGNALS:
    void takenChanged();

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Subscriber {
        quint64 id;
        QString name;
        std::function<void()> onPress;
    };
    struct Grab {
        quint32 keysym = 0;
        quint16 modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
        quint16 numLockMask = 0;
        QStringList names;
        bool held = false;
        xcb_timestamp_t lastRelease = 0;
    };

    void unsubscribe(quint64 id);
    void regrab();
    void scheduleRegrab();
    void ungrab(const Grab &grab);
    void ungrabAll();
    bool grab(Grab &grab);
    void deliver(const QStringList &names);

    ShortcutStore m_store;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    quint8 m_xkbFirstEvent = 0;
    quint16 m_numLockMask = 0;
    QHash<QString, std::optional<StoredShortcut>> m_defaults;
    std::vector<Subscriber> m_subscribers;
    quint64 m_nextId = 1;
    std::vector<Grab> m_grabs;
    QStringList m_taken;
    bool m_regrabScheduled = false;
    bool m_paused = false;
    QHash<QString, std::function<bool()>> m_holds;
    std::unique_ptr<X11KeyboardHold> m_keyboardHold;
};

} // namespace quorin
