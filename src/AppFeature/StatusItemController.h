#pragma once

#include "Clients/StoredShortcut.h"
#include "Settings/SettingsStore.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace quorin {

class PasteboardMonitor;

// Quorin's tray icon and its menu. A click opens or closes the panel; a
// right click (or a click with Super held) shows the menu: "Open Panel",
// "Pause Recording"/"Resume Recording", "Settings…", "Quit Quorin". The icon
// follows the showMenuBarIcon and menuBarIconStyle preferences live: the
// style's glyph in white on the brand tile, which reads on light and dark
// panels alike, greyed while recording is paused. Its tooltip is "Quorin",
// with a second line while copies cannot be saved. GUI thread.
class StatusItemController : public QObject {
    Q_OBJECT

public:
    struct Parameters {
        // The monitor whose pause the menu switches; outlives the tray.
        PasteboardMonitor *monitor = nullptr;
        SettingsStore settings;
        // "Open Panel" and a click on the icon.
        std::function<void()> onOpenPanel;
        // "Settings…".
        std::function<void()> onOpenSettings;
        // The stored shortcut that opens the panel (the menu's hint).
        std::function<std::optional<StoredShortcut>()> activatePanelShortcut;
        // Whether another application holds that shortcut: it opens nothing.
        std::function<bool()> activatePanelShortcutTaken;
    };

    // Installs the tray icon with the current icon style and visibility.
    // With the icon switched off and no shortcut that opens the panel (none
    // stored, or one another application holds), nothing would open Quorin:
    // the icon is then shown for this run, without writing the preference.
    explicit StatusItemController(Parameters parameters, QObject *parent = nullptr);
    ~StatusItemController() override;

    QSystemTrayIcon &trayIcon() { return *m_trayIcon; }
    QMenu &menu() { return *m_menu; }
    QAction &pauseItem() { return *m_pauseItem; }

    // A click on the tray icon, with the keyboard modifiers held.
    void handleActivation(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers);
    // Pauses a recording monitor or resumes a paused one, and stores the
    // choice for the next start.
    void togglePause();
    // The pause entry's title and check mark after the monitor's state.
    void updatePauseItem();
    // "Open Panel" with the stored shortcut as its hint, or none; a shortcut
    // another application holds is told as taken.
    void updateOpenPanelItem();
    // The shortcut that opens the panel was taken or given back: the entry
    // follows, and the icon shows for this run when it was switched off.
    void activatePanelShortcutTakenChanged();
    // Why copies are not being saved, as the tooltip's second line; nothing
    // while they are.
    void setCaptureNotice(const std::optional<QString> &notice);
    // Why the last paste did not go through, told in the tooltip after the
    // capture notice; nothing: no such line.
    void setPasteNotice(const std::optional<QString> &notice);

private:
    void updateToolTip();
    void buildMenu();
    void observeSettings();
    void updateIcon();
    bool opensPanelByShortcut() const;

    PasteboardMonitor *const m_monitor;
    const SettingsStore m_settings;
    const std::function<void()> m_onOpenPanel;
    const std::function<void()> m_onOpenSettings;
    const std::function<std::optional<StoredShortcut>()> m_activatePanelShortcut;
    const std::function<bool()> m_activatePanelShortcutTaken;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::optional<QString> m_captureNotice;
    std::optional<QString> m_pasteNotice;
    QAction *m_pauseItem = nullptr;
    QAction *m_openPanelItem = nullptr;
};

} // namespace quorin
