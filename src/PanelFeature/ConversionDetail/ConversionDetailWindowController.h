#pragma once

#include "Clients/Subscription.h"
#include "Clients/WindowSystemClient.h"
#include "PanelFeature/ConversionDetail/ConversionDetailModel.h"
#include "ScreenGeometry/ScreenLayout.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace quorin {

class ConversionDetailView;
class ConversionDetailWindow;

// Where the details window goes: centred on `screen`'s visible frame, else
// on the main screen's, 24 above the middle (y grows downwards); nothing
// when there is no screen at all.
std::optional<QPointF> conversionDetailPosition(const std::optional<ScreenArea> &screen, const ScreenLayout &layout,
                                                const QSizeF &frameSize);

// The conversion-details window's controller: the model, the window and its
// view, made once and reused for every show. Every way of closing the window
// runs the close handler once. GUI thread.
class ConversionDetailWindowController final : public QObject {
    Q_OBJECT

public:
    // `windowSystem` keeps the window out of taskbars and tells when it holds
    // the keyboard focus; `screens` gives the screens at the moment of use.
    explicit ConversionDetailWindowController(WindowSystemClient windowSystem,
                                              std::function<ScreenLayout()> screens = &ScreenLayout::current,
                                              QObject *parent = nullptr);
    ~ConversionDetailWindowController() override;

    ConversionDetailModel &detailModel() { return m_detailModel; }
    ConversionDetailWindow &window() const { return *m_window; }
    ConversionDetailView &view() const { return *m_view; }

    // Called once when the window closes, whatever closed it; cleared before
    // the call.
    std::function<void()> closeHandler;

    void setTitle(const QString &title);
    QString title() const;
    // Centres the window on `screen`'s visible frame, 24 above its middle; on
    // the main screen when none is given. Only the position changes.
    void center(const std::optional<ScreenArea> &screen);
    // Shows the window above the others (and above `panel`, which it is kept
    // transient for) and gives it the keyboard focus.
    void showWindow(QWindow *panel = nullptr);
    bool isWindowShown() const;
    // Whether the window holds the keyboard focus.
    bool holdsFocus() const;
    void close();

private:
    ConversionDetailModel m_detailModel;
    const WindowSystemClient m_windowSystem;
    const std::function<ScreenLayout()> m_screens;
    std::unique_ptr<ConversionDetailWindow> m_window;
    ConversionDetailView *m_view;
    Subscription m_focusWatch;
    bool m_focused = false;
};

} // namespace quorin
