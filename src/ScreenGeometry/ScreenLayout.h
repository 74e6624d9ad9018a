#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace quorin {

// One screen, in Qt's global coordinates (device-independent pixels, y down).
struct ScreenArea {
    QRectF frame;        // QScreen::geometry()
    QRectF visibleFrame; // QScreen::availableGeometry(): without panels and docks

    friend bool operator==(const ScreenArea &, const ScreenArea &) = default;
};

// The screens in QGuiApplication::screens() order and which of them is the
// primary one. Plain data, so that tests can lay out screens of their own.
struct ScreenLayout {
    QList<ScreenArea> screens;
    std::optional<qsizetype> primaryIndex;

    // The screens as Qt reports them now. GUI thread.
    static ScreenLayout current();

    // The first screen whose frame holds `point`; else the primary screen;
    // else the first; nothing when there is no screen.
    std::optional<ScreenArea> screenContaining(QPointF point) const;
    // The first screen whose frame overlaps `rect`, with the same fallbacks.
    std::optional<ScreenArea> screenIntersecting(const QRectF &rect) const;
    // The primary screen, else the first; nothing when there is no screen.
    std::optional<ScreenArea> mainScreen() const;
};

} // namespace quorin
