#pragma once

#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

// What the panel's end-to-end tests do on the display: keys and pointer
// moves through xdotool, and looking for blocks of colour on the screen.
namespace quorin::testing {

// The panel on the test's 1280 × 800 screen whose bottom 40 pixels the
// window manager keeps free.
inline const QString panelTitle = QStringLiteral("Quorin Panel");
inline const QRect panelArea(0, 400, 1280, 360);

// Presses the hot key until the panel shows, then waits until it has slid
// all the way up and has the focus.
inline bool showPanel()
{
    return waitUntil([&] {
               runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")});
               return waitUntil([] { return !visibleWindows(panelTitle).isEmpty(); }, 3s);
           })
           && waitUntil([] {
                  const QStringList windows = visibleWindows(panelTitle);
                  return windows.size() == 1 && windowGeometry(windows.first()) == panelArea
                         && activeWindow() == windows.first();
              });
}

inline bool key(const QString &keys)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

inline bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

// Presses on `from` and moves in steps to `to`; once the drag has begun,
// moves on a little (the drag's own move onto the target), waits until
// `beforeRelease` holds (the target took the drag, say) and releases. False
// when the drag did not begin or `beforeRelease` did not hold.
inline bool drag(QPoint from, QPoint to, const std::function<bool()> &beforeRelease)
{
    if (!movePointer(from))
        return false;
    const DragWatch watch;
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step) {
        const QPoint point = from + (to - from) * step / steps;
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    }
    const bool started = watch.waitForDrag();
    xdotool({QStringLiteral("mousemove"), QString::number(to.x() + 2), QString::number(to.y())});
    const bool ready = started && beforeRelease();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    return ready;
}

} // namespace quorin::testing
