/*
 * Grabs named global shortcuts on the root window over Qt's X connection, and turns the key events
 * that reach Qt's native event filter into queued calls to subscribers. subscribe, unsubscribe,
 * setShortcut, reload and setPaused all lead to regrab. regrab builds one Grab per distinct keysym
 * and modifier pair from the store, keeps grabs that are unchanged, gives up stale ones and
 * reports names another client holds through takenChanged. nativeEventFilter matches presses
 * against m_grabs, drops auto-repeats, may start an X11KeyboardHold, and lets the frozen keyboard
 * go on. Keyboard mapping changes schedule a regrab for the next event-loop turn.
 */
#include "Platform/X11/X11GlobalHotkeys.h"

#include "Core/Logging.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11KeyboardMapping.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>

namespace quorin {

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xff7f;
// XKEYBOARD event subtypes (the byte after the event type).
constexpr quint8 xkbNewKeyboardNotify = 0;
constexpr quint8 xkbMapNotify = 1;

// A shortcut is grabbed with NumLock and CapsLock on and off.
std::array<quint16, 4> lockVariants(quint16 numLockMask)
{
    // For example, with NumLock on Mod2 this yields none, Mod2, Lock and Mod2|Lock. Every grab and
    // ungrab is issued once per variant ORed with the shortcut's modifiers, so a shortcut on two
    // key codes takes eight requests.
    return {0, numLockMask, XCB_MOD_MASK_LOCK, quint16(numLockMask | XCB_MOD_MASK_LOCK)};
}

} // namespace

// The moved-from subscription is left with no owner and id 0, so its destructor's cancel()
// unsubscribes nothing.
X11GlobalHotkeys::Subscription::Subscription(Subscription &&other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{}

X11GlobalHotkeys::Subscription &X11GlobalHotkeys::Subscription::operator=(Subscription &&other) noexcept
{
    // The self check keeps self-assignment from cancelling the subscription it would keep;
    // otherwise the subscription held before is ended before the other's is taken over.
    if (this != &other) {
        cancel();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void X11GlobalHotkeys::Subscription::cancel()
{
    // m_owner is a QPointer, so it reads null once the hotkeys object is destroyed and the call is
    // skipped. An id that is no longer subscribed makes unsubscribe return without change.
    if (auto *owner = m_owner.data())
        owner->unsubscribe(m_id);
    m_owner = nullptr;
    m_id = 0;
}

namespace {

// A hold that no window releases ends, its keys dropped, after this long.
constexpr std::chrono::milliseconds keyboardHoldBound{5000};

} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(ShortcutStore store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_connection(qtXcbConnection())
{
    if (!m_connection)
        return;
    // All shortcuts are grabbed on the first screen's root window.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const char xkbName[] = "XKEYBOARD";
    // XKEYBOARD is asked for only its first event code, which nativeEventFilter uses to recognise
    // keyboard-change notifications; without the extension it stays 0 and that check is off.
    XcbPtr<xcb_query_extension_reply_t> xkb(xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, sizeof xkbName - 1, xkbName), nullptr));
    if (xkb && xkb->present)
        m_xkbFirstEvent = xkb->first_event;
    // Installed only with a connection; the destructor removes it under the same condition.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotkeys::~X11GlobalHotkeys()
{
    if (!m_connection)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    ungrabAll();
    xcb_flush(m_connection);
}

void X11GlobalHotkeys::declare(const QString &name, const std::optional<StoredShortcut> &initial)
{
    // Records whether the name has an initial shortcut even when it has none; setShortcut passes
    // this to the store.
    m_defaults.insert(name, initial);
    if (initial)
        m_store.storeDefault(name, *initial);
}

X11GlobalHotkeys::Subscription X11GlobalHotkeys::subscribe(const QString &name, std::function<void()> onPress)
{
    // Ids start at 1 and only grow, so 0 never names a live subscription.
    const quint64 id = m_nextId++;
    // Only the first subscriber of a name changes what must be grabbed; later ones share the
    // existing grab.
    const bool first = std::none_of(m_subscribers.begin(), m_subscribers.end(),
                                    [&name](const Subscriber &subscriber) { return subscriber.name == name; });
    m_subscribers.push_back({id, name, std::move(onPress)});
    if (first)
        regrab();
    return Subscription(this, id);
}

void X11GlobalHotkeys::unsubscribe(quint64 id)
{
    const auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                 [id](const Subscriber &subscriber) { return subscriber.id == id; });
    if (it == m_subscribers.end())
        return;
    // Copied before erase, which invalidates the iterator.
    const QString name = it->name;
    m_subscribers.erase(it);
    const bool last = std::none_of(m_subscribers.begin(), m_subscribers.end(),
                                   [&name](const Subscriber &subscriber) { return subscriber.name == name; });
    // Only when the last subscriber of the name leaves is its grab dropped.
    if (last)
        regrab();
}

std::optional<StoredShortcut> X11GlobalHotkeys::shortcut(const QString &name) const
{
    return m_store.shortcut(name);
}

void X11GlobalHotkeys::setShortcut(const QString &name, const std::optional<StoredShortcut> &shortcut)
{
    m_store.store(name, shortcut, m_defaults.value(name).has_value());
    regrab();
}

void X11GlobalHotkeys::reload()
{
    regrab();
}

void X11GlobalHotkeys::setPaused(bool paused)
{
    // Unchanged state returns early, so a repeated setPaused(false) does not regrab. The state is
    // kept even without a connection, and regrab checks it.
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!m_connection)
        return;
    if (paused) {
        ungrabAll();
        // Flushed so the ungrabs reach the server now rather than with some later request.
        xcb_flush(m_connection);
    } else {
        regrab();
    }
}

std::optional<quint32> X11GlobalHotkeys::firstLevelKeysym(quint32 keycode) const
{
    // X key codes fit in 8 bits, so a larger value has no keysym.
    if (!m_connection || keycode > 255)
        return std::nullopt;
    return X11KeyboardMapping::read(m_connection).firstLevelKeysym(xcb_keycode_t(keycode));
}

void X11GlobalHotkeys::holdKeysAfter(const QString &name, std::function<bool()> holds)
{
    // An empty function removes the name's hold check.
    if (holds)
        m_holds.insert(name, std::move(holds));
    else
        m_holds.remove(name);
}

void X11GlobalHotkeys::releaseHeldKeys(QObject *receiver)
{
    // The hold object is created only at the first press that asks for one; before that there is
    // nothing to release.
    if (m_keyboardHold)
        m_keyboardHold->release(receiver);
}

bool X11GlobalHotkeys::isTaken(const QString &name) const
{
    return m_taken.contains(name);
}

QStringList X11GlobalHotkeys::takenNames() const
{
    return m_taken;
}

void X11GlobalHotkeys::ungrab(const Grab &grab)
{
    for (const xcb_keycode_t keycode : grab.keycodes) {
        for (const quint16 variant : lockVariants(grab.numLockMask))
            xcb_ungrab_key(m_connection, keycode, m_root, quint16(grab.modifiers | variant));
    }
}

void X11GlobalHotkeys::ungrabAll()
{
    for (const Grab &grab : m_grabs)
        ungrab(grab);
    m_grabs.clear();
}

bool X11GlobalHotkeys::grab(Grab &grab)
{
    // All grab requests go out before any is checked, so the replies are collected in one pass
    // instead of one round trip per request.
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : grab.keycodes) {
        for (const quint16 variant : lockVariants(grab.numLockMask)) {
            // The keyboard freezes at a press until the filter lets it go
            // on (see holdKeysAfter).
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, quint16(grab.modifiers | variant), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        }
    }
    bool taken = false;
    for (const auto cookie : cookies) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        // Only BadAccess, another client holding the combination, counts as taken; any other error
        // leaves the grab counted as made.
        if (error && error->error_code == XCB_ACCESS)
            taken = true;
    }
    if (taken) {
        // Give back the variants we did get: a half-grabbed shortcut would
        // work only with NumLock on, say.
        ungrab(grab);
    }
    return !taken;
}

void X11GlobalHotkeys::regrab()
{
    // setPaused(false) calls back in to grab once resumed.
    if (!m_connection || m_paused)
        return;
    const auto keyboard = X11KeyboardMapping::read(m_connection);
    m_numLockMask = X11ModifierMapping::read(m_connection).maskFor(keyboard, keysymNumLock);
    if (m_numLockMask == 0)
        m_numLockMask = XCB_MOD_MASK_2; // where NumLock usually sits

    // What should be grabbed now: one grab per shortcut with subscribers.
    std::vector<Grab> wanted;
    // Each name is looked up once however many subscribers it has, in the order of first
    // subscription.
    QStringList names;
    for (const Subscriber &subscriber : m_subscribers) {
        if (!names.contains(subscriber.name))
            names.append(subscriber.name);
    }
    for (const QString &name : std::as_const(names)) {
        const auto stored = m_store.shortcut(name);
        // A name whose shortcut is cleared is skipped without a warning.
        if (!stored)
            continue;
        const auto keysym = CarbonKeys::keysym(stored->carbonKeyCode);
        if (!keysym) {
            qCWarning(lcHotkeys) << "Global shortcut" << name
                                 << "has a key Quorin cannot grab:" << stored->carbonKeyCode;
            continue;
        }
        const quint16 modifiers = CarbonKeys::x11Modifiers(stored->carbonModifiers);
        // Names with the same keysym and modifiers share one grab; a press then delivers to each
        // of them in this order.
        const auto same = std::find_if(wanted.begin(), wanted.end(), [&](const Grab &grab) {
            return grab.keysym == *keysym && grab.modifiers == modifiers;
        });
        if (same != wanted.end()) {
            same->names.append(name);
            continue;
        }
        Grab grab;
        grab.keysym = *keysym;
        grab.modifiers = modifiers;
        grab.names = {name};
        grab.numLockMask = m_numLockMask;
        // A keysym may sit on several key codes; every one returned is grabbed.
        grab.keycodes = keyboard.keycodesFor(*keysym, true);
        if (grab.keycodes.empty()) {
            qCWarning(lcHotkeys).noquote() << "Global shortcut" << name << "(" + CarbonKeys::displayText(*stored) + ")"
                                           << "has no key in the current keyboard layout";
            continue;
        }
        wanted.push_back(std::move(grab));
    }

    // Grabs that stay as they are are kept (a press in progress goes on);
    // the others are given up before the new ones are made.
    std::vector<bool> alreadyGrabbed(wanted.size(), false);
    // A grab is kept only when keysym, modifiers, key codes and NumLock mask all match, so a
    // layout change that moves the key remakes it. A kept grab carries over held and lastRelease
    // so repeat detection continues across the regrab.
    for (const Grab &old : m_grabs) {
        const auto same = std::find_if(wanted.begin(), wanted.end(), [&](const Grab &grab) {
            return grab.keysym == old.keysym && grab.modifiers == old.modifiers && grab.keycodes == old.keycodes
                   && grab.numLockMask == old.numLockMask;
        });
        if (same == wanted.end()) {
            ungrab(old);
            continue;
        }
        same->held = old.held;
        same->lastRelease = old.lastRelease;
        alreadyGrabbed[size_t(same - wanted.begin())] = true;
    }
    // Kept grabs come back from wanted in the loop below; grabs no longer wanted were released
    // above.
    m_grabs.clear();
    QStringList taken;
    for (size_t index = 0; index < wanted.size(); ++index) {
        Grab &grab = wanted[index];
        // Grabs kept from before are not requested again.
        if (!alreadyGrabbed[index] && !this->grab(grab)) {
            // Told through takenChanged (the program says it once, in its
            // own words); each grab made again (one per shortcut subscribed
            // to, say) finds it taken again.
            if (!m_taken.contains(grab.names.front())) {
                const auto stored = m_store.shortcut(grab.names.front());
                qCDebug(lcHotkeys).noquote() << "Global shortcut" << grab.names.join(QStringLiteral(", "))
                                             << "(" + CarbonKeys::displayText(*stored) + ")"
                                             << "is taken by another application";
            }
            // Every name sharing the grab is reported taken.
            taken.append(grab.names);
            continue;
        }
        m_grabs.push_back(std::move(grab));
    }
    xcb_flush(m_connection);
    // m_taken follows the order of wanted, so the signal fires on a change of names or order.
    if (taken != m_taken) {
        m_taken = taken;
        Q_EMIT takenChanged();
    }
}

void X11GlobalHotkeys::scheduleRegrab()
{
    // Several mapping notifications in one event-loop turn lead to a single regrab; the zero-delay
    // timer is tied to this object, so it does not fire after destruction.
    if (m_regrabScheduled)
        return;
    m_regrabScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_regrabScheduled = false;
        regrab();
    });
}

// Runs queued from nativeEventFilter, after the filter has returned.
void X11GlobalHotkeys::deliver(const QStringList &names)
{
    for (const QString &name : names) {
        // Copy the ids first: a handler may subscribe or unsubscribe.
        std::vector<quint64> ids;
        for (const Subscriber &subscriber : m_subscribers) {
            if (subscriber.name == name)
                ids.push_back(subscriber.id);
        }
        for (const quint64 id : ids) {
            const auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                         [id](const Subscriber &subscriber) { return subscriber.id == id; });
            // An earlier handler may have unsubscribed this id; it is then skipped.
            if (it != m_subscribers.end()) {
                // The handler is copied because it may erase its own subscriber or grow the
                // vector, either of which would leave a reference dangling.
                const auto onPress = it->onPress;
                onPress();
            }
        }
    }
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Events from Qt's xcb platform carry this type name; any other event is left alone.
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = quorin::eventType(event);

    // All XKEYBOARD events share one event code; their subtype is the byte after it, read here as
    // pad0.
    if (type == XCB_MAPPING_NOTIFY
        || (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent
            && (event->pad0 == xkbNewKeyboardNotify || event->pad0 == xkbMapNotify))) {
        // The mapping changed: the shortcuts' keys may sit on other key codes
        // now. Only grabs whose keys moved are made again.
        if (!m_grabs.empty())
            scheduleRegrab();
        // False so Qt also handles the mapping change.
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;

    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // For example, NumLock on Mod2 (0x10) and Lock (0x02) give 0xff & ~0x12 = 0xed; a press with
    // Ctrl|Mod2 (0x14) masks to Ctrl (0x04) and matches a Ctrl grab. Button bits above 0xff are
    // masked off too.
    const quint16 relevant = quint16(0xff & ~(m_numLockMask | XCB_MOD_MASK_LOCK));
    for (Grab &grab : m_grabs) {
        if (std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) == grab.keycodes.end())
            continue;
        if (type == XCB_KEY_RELEASE) {
            // The release of a held shortcut key, whatever modifiers are left.
            if (!grab.held)
                continue;
            grab.held = false;
            // Kept so a press with this exact timestamp is taken as auto-repeat.
            grab.lastRelease = key->time;
            return true;
        }
        // Extra modifiers make a different shortcut; another grab on the same key may still match.
        if ((key->state & relevant) != grab.modifiers)
            continue;
        // Auto-repeat: presses while held, or a release and press sharing one
        // timestamp, are repeats of the first press.
        const bool repeat = grab.held || (grab.lastRelease != 0 && key->time == grab.lastRelease);
        // Set on repeats too, so the next release is consumed.
        grab.held = true;
        if (!repeat) {
            // Copied so the queued call keeps the names even if a regrab replaces m_grabs first.
            const QStringList names = grab.names;
            // Each name's check is asked synchronously at the press; any true answer starts a
            // hold.
            if (std::any_of(names.begin(), names.end(), [this](const QString &name) {
                    const auto holds = m_holds.constFind(name);
                    return holds != m_holds.constEnd() && (*holds)();
                })) {
                if (!m_keyboardHold)
                    m_keyboardHold = std::make_unique<X11KeyboardHold>(m_connection, keyboardHoldBound);
                // The press timestamp orders the keyboard grab after the press.
                m_keyboardHold->begin(key->time);
            }
            // Queued so that handlers run outside the native event dispatch.
            QMetaObject::invokeMethod(
                this, [this, names] { deliver(names); }, Qt::QueuedConnection);
        }
        // After the hold's grab, on the same connection: what was typed
        // since the press goes to the hold.
        xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, key->time);
        // Flushed so the frozen keyboard is let go without waiting for later requests.
        xcb_flush(m_connection);
        // Returning true keeps the shortcut's press from reaching Qt.
        return true;
    }
    // Keys that match no grab, or match with other modifiers, go on to Qt.
    return false;
}

} // namespace quorin
