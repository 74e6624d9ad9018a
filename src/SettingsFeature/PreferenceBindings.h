#pragma once

#include "Settings/OptionCases.h"
#include "Settings/SharedPreference.h"
#include "SettingsFeature/SwitchToggle.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <functional>

namespace quorin {

// Binds a switch two-way to a yes/no preference: a click stores the new value
// at once, and a change made elsewhere shows at once.
inline void bindToggle(SwitchToggle *toggle, const SharedPreference<bool> &preference)
{
    toggle->setChecked(preference.get());
    QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                     [preference](bool checked) { preference.set(checked); });
    preference.observe(toggle, [toggle](bool value) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(value);
    });
}

// A pop-up over every case of an option enumeration, each shown by `text`,
// showing the preference's value (also when it changes elsewhere). A choice
// calls `choose`.
template<OptionEnumeration E>
QComboBox *optionPicker(const SharedPreference<E> &preference, QString (*text)(E), std::function<void(E)> choose)
{
    auto *picker = new QComboBox;
    for (const E value : allCases<E>())
        picker->addItem(text(value), int(value));
    picker->setCurrentIndex(int(preference.get()));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    dimWhenDisabled(picker);
    QObject::connect(picker, &QComboBox::activated, picker,
                     [choose = std::move(choose)](int index) { choose(static_cast<E>(index)); });
    preference.observe(picker, [picker](const E &value) {
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(int(value));
    });
    return picker;
}

// An option picker whose choice stores the preference.
template<OptionEnumeration E>
QComboBox *boundPicker(const SharedPreference<E> &preference, QString (*text)(E))
{
    return optionPicker<E>(preference, text, [preference](E value) { preference.set(value); });
}

} // namespace quorin
