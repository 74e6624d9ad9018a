#include "AppFeature/StatusItemController.h"

#include "CaptureFeature/PasteboardMonitor.h"
#include "Clients/CarbonKeys.h"
#include "Core/RequiredField.h"
#include "SymbolIcons/BrandTile.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace quorin {

StatusItemController::StatusItemController(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_monitor(parameters.monitor)
    , m_settings(parameters.settings)
    , m_onOpenPanel(parameters.onOpenPanel)
    , m_onOpenSettings(parameters.onOpenSettings)
    , m_activatePanelShortcut(parameters.activatePanelShortcut)
    , m_activatePanelShortcutTaken(parameters.activatePanelShortcutTaken)
    , m_menu(std::make_unique<QMenu>())
    , m_trayIcon(std::make_unique<QSystemTrayIcon>())
{
    QUORIN_REQUIRE_FIELD(parameters, onOpenPanel);
    QUORIN_REQUIRE_FIELD(parameters, onOpenSettings);
    QUORIN_REQUIRE_FIELD(parameters, activatePanelShortcut);
    QUORIN_REQUIRE_FIELD(parameters, activatePanelShortcutTaken);
    m_trayIcon->setToolTip(QStringLiteral("Quorin"));
    updateIcon();
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        handleActivation(reason, QGuiApplication::queryKeyboardModifiers());
    });
    buildMenu();
    // The tray shows the menu itself on a right click.
    m_trayIcon->setContextMenu(m_menu.get());
    // Shown, or left hidden, as the preference says: a hidden icon never flashes up.
    observeSettings();
    // A pause from anywhere greys the tile.
    connect(m_monitor, &PasteboardMonitor::stateChanged, this, [this] { updateIcon(); });
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::buildMenu()
{
    // Key hints in the second column, as the desktop writes them.
    m_openPanelItem = m_menu->addAction(QStringLiteral("Open Panel"));
    connect(m_openPanelItem, &QAction::triggered, this, [this] { m_onOpenPanel(); });
    updateOpenPanelItem();
    m_menu->addSeparator();
    m_pauseItem = m_menu->addAction(QStringLiteral("Pause Recording"));
    m_pauseItem->setCheckable(true);
    connect(m_pauseItem, &QAction::triggered, this, [this] { togglePause(); });
    connect(m_menu->addAction(QStringLiteral("Settings…\tCtrl+,")), &QAction::triggered, this,
            [this] { m_onOpenSettings(); });
    m_menu->addSeparator();
    // exit(), not quit(): quit() first closes every top-level window and
    // gives up at one that refuses, as the settings window does (it only
    // hides), whatever windows come after it, the tray icon's among them.
    connect(m_menu->addAction(QStringLiteral("Quit Quorin\tCtrl+Q")), &QAction::triggered, qApp,
            [] { QCoreApplication::exit(0); });
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        updatePauseItem();
        updateOpenPanelItem();
    });
}

void StatusItemController::handleActivation(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers)
{
    if (reason != QSystemTrayIcon::Trigger)
        return; // the context menu shows itself; double clicks add nothing
    if (modifiers.testFlag(Qt::MetaModifier)) {
        m_menu->popup(QCursor::pos());
        return;
    }
    m_onOpenPanel();
}

void StatusItemController::togglePause()
{
    const bool paused = !m_monitor->isPaused();
    m_monitor->setPaused(paused);
    m_settings.setPauseRecording(paused);
    updatePauseItem();
}

void StatusItemController::updatePauseItem()
{
    const bool paused = m_monitor->isPaused();
    m_pauseItem->setText(paused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording"));
    m_pauseItem->setChecked(paused);
}

void StatusItemController::updateOpenPanelItem()
{
    const auto shortcut = m_activatePanelShortcut();
    QString text = QStringLiteral("Open Panel");
    if (shortcut) {
        text += u'\t' + CarbonKeys::displayText(*shortcut);
        if (m_activatePanelShortcutTaken())
            text += QStringLiteral(" is taken");
    }
    m_openPanelItem->setText(text);
}

bool StatusItemController::opensPanelByShortcut() const
{
    return m_activatePanelShortcut() && !m_activatePanelShortcutTaken();
}

void StatusItemController::activatePanelShortcutTakenChanged()
{
    updateOpenPanelItem();
    if (!opensPanelByShortcut())
        m_trayIcon->setVisible(true);
}

void StatusItemController::setCaptureNotice(const std::optional<QString> &notice)
{
    m_captureNotice = notice;
    updateToolTip();
}

void StatusItemController::setPasteNotice(const std::optional<QString> &notice)
{
    m_pasteNotice = notice;
    updateToolTip();
}

void StatusItemController::updateToolTip()
{
    QString tip = QStringLiteral("Quorin");
    for (const std::optional<QString> &notice : {m_captureNotice, m_pasteNotice}) {
        if (notice)
            tip += u'\n' + *notice;
    }
    m_trayIcon->setToolTip(tip);
}

void StatusItemController::observeSettings()
{
    // Without the icon and without a shortcut, nothing would open Quorin.
    m_trayIcon->setVisible(m_settings.showMenuBarIcon().get() || !opensPanelByShortcut());
    m_settings.showMenuBarIcon().observe(this, [this](bool visible) { m_trayIcon->setVisible(visible); });
    m_settings.menuBarIconStyle().observe(this, [this](MenuBarIconStyle) { updateIcon(); });
}

void StatusItemController::updateIcon()
{
    m_trayIcon->setIcon(quorin::trayIcon(m_settings.menuBarIconStyle().get(), m_monitor->isPaused()));
}

} // namespace quorin
