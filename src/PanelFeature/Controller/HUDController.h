#pragma once

#include "Clients/FocusClient.h"
#include "Clients/WindowSystemClient.h"
#include "Core/Clock.h"
#include "PanelFeature/Controller/HUDMessage.h"
#include "PanelFeature/Controller/PanelDesktop.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quorin {

// The copy-only notice: a small window near the bottom of the screen under
// the pointer that says the pick is on the clipboard, which key pastes it,
// and why Quorin did not paste by itself. It never takes the focus, and goes
// 1.8 s after the last show. The window is made at the first show and kept;
// its content is made anew at each show. GUI thread.
class HUDController : public QObject {
    Q_OBJECT

public:
    // The window's title, by which window-manager rules and tests find it.
    static constexpr const char *title = "Quorin Copy Notice";
    static constexpr int minimumWidth = 260;
    static constexpr int minimumHeight = 64;
    static constexpr int maximumWidth = 420;

    HUDController(FocusClient focus, WindowSystemClient windowSystem, std::shared_ptr<Clock> clock,
                  PanelDesktop desktop, QObject *parent = nullptr);
    ~HUDController() override;

    // Run when the user clicks the link of the accessibility message; read at
    // the click.
    std::function<void()> onNeedsAccessibility = [] {};

    // Shows `message` in place of what is shown, and restarts the 1.8 s.
    void show(const HUDMessage &message);
    // Hides the notice at once; a pending dismissal is dropped.
    void dismiss();

    // The notice's window: nothing before the first show.
    QWidget *window() const { return m_window.get(); }
    bool isShown() const { return m_window && m_window->isVisible(); }

private:
    const FocusClient m_focus;
    const WindowSystemClient m_windowSystem;
    const std::shared_ptr<Clock> m_clock;
    const PanelDesktop m_desktop;
    const Clock::Duration m_dismissAfter;
    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_content;
    TimerHandle m_dismissTask;
};

} // namespace quorin
