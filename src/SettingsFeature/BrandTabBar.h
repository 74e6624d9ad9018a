#pragma once

#include "SettingsFeature/SettingsTab.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quorin {

// The tab bar: one cell per tab sharing the width, the selected one behind
// a gradient pill. A click moves the pill there with a spring (response
// 0.22 s, damping 0.85) and reports the tab; a selection set from outside
// moves it at once.
class BrandTabBar : public QWidget {
    Q_OBJECT

public:
    explicit BrandTabBar(QWidget *parent = nullptr);

    SettingsTab selection() const { return m_selection; }
    // Moves the pill (animated or at once); no signal.
    void setSelection(SettingsTab tab, bool animated);
    // The pill's motion, running while it slides; the pane fades with it.
    QVariantAnimation &motion() { return m_motion; }
    bool isAnimating() const { return m_motion.state() == QAbstractAnimation::Running; }
    QRectF cellRect(SettingsTab tab) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on a cell.
    void clicked(SettingsTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF m_pill;
    SettingsTab m_selection = SettingsTab::general;
    QVariantAnimation m_motion;
};

} // namespace quorin
