/*
 * Holds one lazily made preview window. window() creates it on the first call that finds a screen,
 * applying any look stored earlier by setLook(); setLook() also updates a window that already
 * exists.
 */
#include "ClientsLive/QuickLook/QuickLookPanel.h"

#include "ClientsLive/QuickLook/QuickLookWindow.h"

#include <QGuiApplication>

namespace quorin {

QuickLookPanel::QuickLookPanel() = default;
QuickLookPanel::~QuickLookPanel() = default;

std::shared_ptr<QuickLookPanel> QuickLookPanel::shared()
{
    // Because this is weak, the panel dies with its last holder, and the next call makes a fresh
    // one.
    static std::weak_ptr<QuickLookPanel> current; // GUI thread only
    std::shared_ptr<QuickLookPanel> panel = current.lock();
    if (!panel) {
        panel = std::make_shared<QuickLookPanel>();
        current = panel;
    }
    return panel;
}

QuickLookWindow *QuickLookPanel::window()
{
    // With no primary screen, no window is made and callers get null.
    if (!QGuiApplication::primaryScreen())
        return nullptr;
    if (!m_window) {
        m_window = std::make_unique<QuickLookWindow>();
        if (m_look)
            m_window->setLook(m_look->first, m_look->second);
    }
    return m_window.get();
}

void QuickLookPanel::setLook(const QPalette &palette, const QFont &textFont)
{
    m_look = std::pair(palette, textFont);
    if (m_window)
        m_window->setLook(palette, textFont);
}

} // namespace quorin
