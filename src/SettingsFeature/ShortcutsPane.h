#pragma once

#include "Settings/QuickPasteModifier.h"
#include "SettingsFeature/SettingsPaneContext.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;

namespace quorin {

class SettingsCard;
class ShortcutRecorder;

// The Shortcuts tab: recorders for the three global shortcuts (with a line
// under each that another application holds), and the quick-paste and
// plain-text modifiers.
class ShortcutsPane : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutsPane(const SettingsPaneContext &context, QWidget *parent = nullptr);

    // activatePanel, nextPinboard, previousPinboard.
    ShortcutRecorder *recorder(int index) const { return m_recorders.at(size_t(index)); }
    QLabel *takenLine(int index) const { return m_taken.at(size_t(index)); }
    QComboBox *quickPastePicker() const { return m_quickPaste; }
    QComboBox *plainTextPicker() const { return m_plainText; }
    SettingsCard *quickPasteCard() const { return m_quickPasteCard; }

private:
    void updateTaken();

    const SettingsPaneContext m_context;
    std::array<ShortcutRecorder *, 3> m_recorders{};
    std::array<QLabel *, 3> m_taken{};
    QComboBox *m_quickPaste = nullptr;
    QComboBox *m_plainText = nullptr;
    SettingsCard *m_quickPasteCard = nullptr;
    Subscription m_takenChanged;
};

// "Hold Ctrl + 1…9 to paste a card by number."
QString quickPasteFooter(QuickPasteModifier modifier);

} // namespace quorin
