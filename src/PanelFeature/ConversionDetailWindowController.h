#pragma once

#include "PanelFeature/ConversionDetailModel.h"
#include "ScreenGeometry/ScreenLayout.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// The conversion-details window's controller, with the model the window
// draws. It stands in for the window until the window itself arrives: it
// opens nothing, and what it shows is closed at once, from the event loop, as
// a window the user closed would be. GUI thread.
class ConversionDetailWindowController {
public:
    ConversionDetailWindowController() = default;
    ConversionDetailWindowController(const ConversionDetailWindowController &) = delete;
    ConversionDetailWindowController &operator=(const ConversionDetailWindowController &) = delete;

    ConversionDetailModel &detailModel() { return m_detailModel; }

    // Called once when the window is about to close, whether the user closed
    // it or close() was called; cleared before the call.
    std::function<void()> closeHandler;

    void setTitle(const QString &title) { m_title = title; }
    const QString &title() const { return m_title; }
    // Centres the window on `screen`'s visible frame, its middle 24 above the
    // frame's; on the main screen when none is given.
    void center(const std::optional<ScreenArea> &screen);
    // Shows the window above the others with the keyboard focus. Nothing
    // opens yet: the window closes at once.
    void showWindow();
    bool isWindowShown() const { return m_shown; }
    void close();

private:
    ConversionDetailModel m_detailModel;
    QString m_title;
    bool m_shown = false;
};

} // namespace quorin
