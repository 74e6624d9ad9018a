#pragma once

#include <QFont>
#include <QPalette>

#include <memory>
#include <optional>

namespace quorin {

class QuickLookWindow;

// The one preview window that every Quick Look value shows its items in.
// It is made by the first preview that has a screen to show it on, reused by
// every later one, only hidden when closed, and destroyed with the last
// value that shares it. GUI thread.
class QuickLookPanel {
public:
    QuickLookPanel();
    ~QuickLookPanel();
    QuickLookPanel(const QuickLookPanel &) = delete;
    QuickLookPanel &operator=(const QuickLookPanel &) = delete;

    // The panel the live values share, made when none is alive.
    static std::shared_ptr<QuickLookPanel> shared();

    // The window; nothing when there is no screen to show it on.
    QuickLookWindow *window();

    // The window's colours and text font, now and for a window made later.
    void setLook(const QPalette &palette, const QFont &textFont);

private:
    std::unique_ptr<QuickLookWindow> m_window;
    std::optional<std::pair<QPalette, QFont>> m_look;
};

} // namespace quorin
