#pragma once

#include "Settings/PreferenceNotifier.h"
#include "Settings/SettingsFile.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorin {

// The shared state behind SharedPreference handles.

// How a value is written to the preferences file: the object to store, an
// invalid variant to remove the key, or nothing when the value cannot be stored.
template<typename T>
using PreferenceEncoder = std::optional<QVariant> (*)(const T &);

// Writes an encoded value; false (with a warning) when it cannot be stored.
bool storePreference(SettingsFile &file, const QString &key, const std::optional<QVariant> &encoded);

// One preference's state, shared by every handle to it.
template<typename T>
struct PreferenceSlot {
    PreferenceSlot(QString key, std::shared_ptr<SettingsFile> file, PreferenceEncoder<T> encode, T value)
        : key(std::move(key))
        , file(std::move(file))
        , encode(encode)
        , value(std::move(value))
    {}

    const QString key;
    const std::shared_ptr<SettingsFile> file;
    const PreferenceEncoder<T> encode;
    mutable std::mutex mutex; // guards `value` and orders the writes of this key
    T value;
    PreferenceNotifier notifier;
};

// A handle to one preference's in-memory value, which every write carries to
// the preferences file at once. Handles are cheap to copy and share the value:
// a change made through one is seen through all the others immediately.
// Reads and writes are safe from any thread; each preference has a lock of its
// own and there is none across preferences.
template<typename T>
class SharedPreference {
public:
    using Value = T;

    explicit SharedPreference(std::shared_ptr<PreferenceSlot<T>> slot) : m_slot(std::move(slot)) {}

    const QString &key() const { return m_slot->key; }

    // The latest completed assignment.
    T get() const
    {
        const std::lock_guard lock(m_slot->mutex);
        return m_slot->value;
    }

    // Assigns and writes `value`. A value that cannot be stored (a number
    // that JSON cannot carry, an invalid date) is refused: the preference and
    // the file keep what they had, and the result is false.
    bool set(T value) const
    {
        return withLock([&value](T &current) { current = std::move(value); });
    }

    // Calls `change` with the current value under the preference's lock, then
    // assigns and writes the result as set() does. `change` must not use this
    // preference again.
    template<typename Change>
    bool withLock(Change &&change) const
    {
        PreferenceSlot<T> &slot = *m_slot;
        bool changed = false;
        {
            const std::lock_guard lock(slot.mutex);
            T next = slot.value;
            std::forward<Change>(change)(next);
            if (!storePreference(*slot.file, slot.key, slot.encode(next)))
                return false;
            changed = !(next == slot.value);
            slot.value = std::move(next);
        }
        if (changed)
            Q_EMIT slot.notifier.changed();
        return true;
    }

    // Calls `onChange` with the preference's value after each change that
    // alters it, on `context`'s thread and in order, for as long as `context`
    // lives or until the connection is broken. A change from another thread
    // arrives queued and carries the value current at delivery.
    QMetaObject::Connection observe(QObject *context, std::function<void(const T &)> onChange) const
    {
        std::weak_ptr<PreferenceSlot<T>> weak = m_slot;
        return QObject::connect(&m_slot->notifier, &PreferenceNotifier::changed, context,
                                [weak = std::move(weak), onChange = std::move(onChange)] {
                                    if (const auto slot = weak.lock())
                                        onChange(SharedPreference(slot).get());
                                });
    }

private:
    std::shared_ptr<PreferenceSlot<T>> m_slot;
};

} // namespace quorin
