#pragma once

#include "SettingsFeature/BrandBackground.h"
#include "SettingsFeature/SettingsTab.h"

#include <QPointer>

#include <functional>

class QScrollArea;

namespace quorin {

class BrandTabBar;
class SettingsModel;

// The settings window's content: the header and the tab bar, a separator,
// and the selected tab's pane in a scroll area. The pane follows the model's
// selected tab and is made anew each time its tab is selected. A click on the
// tab bar slides the pill and fades the new pane in with it; a tab set from
// outside switches at once.
class SettingsScreen : public BrandBackground {
    Q_OBJECT

public:
    using PaneFactory = std::function<QWidget *(SettingsTab tab)>;

    SettingsScreen(SettingsModel *model, PaneFactory makePane, QWidget *parent = nullptr);

    BrandTabBar *tabBar() const { return m_tabBar; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // The pane shown now.
    QWidget *pane() const { return m_pane; }

private:
    void showSelectedTab(bool animated);

    SettingsModel *const m_model;
    const PaneFactory m_makePane;
    BrandTabBar *m_tabBar = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QPointer<QWidget> m_pane;
    bool m_clicked = false;
};

} // namespace quorin
