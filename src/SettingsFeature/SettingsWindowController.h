#pragma once

#include "Clients/HotkeyClient.h"
#include "SettingsFeature/SettingsDialogs.h"
#include "SettingsFeature/SettingsModel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QKeyEvent;

namespace quorin {

class SettingsScreen;

// What a key press does to the settings window.
enum class SettingsWindowKey {
    none,
    close, // hides the window
    quit,  // ends Quorin
};

// A key press while the settings window is the active window, with exactly
// Ctrl (no Shift, Alt, Super, keypad or group switch, and no Caps Lock, the
// X11 lock bit of the native modifiers): W in the current layout closes the
// window, Q quits. Anything else does nothing.
SettingsWindowKey settingsWindowKey(bool settingsWindowActive, int key, Qt::KeyboardModifiers modifiers,
                                    quint32 nativeModifiers);

// The program's one settings window and the model behind it. The window is
// built on the first show(), hidden (never destroyed) when closed, and opened
// on the General tab every time. Ctrl+W closes it while it is active, and
// Ctrl+Q quits Quorin. GUI
// thread.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    // What the window works with, by name.
    struct Parameters {
        SettingsModel::Parameters model;
        // The shortcut recorders' store.
        HotkeyClient hotkeys;
        SettingsDialogs dialogs = SettingsDialogs::live();
    };

    explicit SettingsWindowController(Parameters parameters, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Reads the launch status and the summary availability again, selects
    // `tab`, builds the window once, centres it unless it is visible, shows,
    // raises and activates it, and installs the Ctrl+W/Ctrl+Q filter once.
    void show(SettingsTab tab);
    void show() { show(SettingsTab::general); }

    SettingsModel &model() { return *m_model; }
    // Nothing until the first show().
    QWidget *window() const { return m_window; }
    SettingsScreen *screen() const { return m_screen; }
    int windowsBuilt() const { return m_windowsBuilt; }
    bool isFilterInstalled() const { return m_filterInstalled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QWidget *makePane(SettingsTab tab);

    std::unique_ptr<SettingsModel> m_model;
    const HotkeyClient m_hotkeys;
    const SettingsDialogs m_dialogs;
    QPointer<QWidget> m_window;
    SettingsScreen *m_screen = nullptr;
    int m_windowsBuilt = 0;
    bool m_filterInstalled = false;
};

} // namespace quorin
