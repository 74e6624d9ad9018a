/*
 * Builds the settings window's content and swaps its pane whenever the model's selected tab
 * changes. The constructor lays out the header, the tab bar, a divider and a scroll area, then
 * sends tab-bar clicks into the model. The model's selectedTabChanged signal drives
 * showSelectedTab, which asks the factory for a fresh pane and puts it in the scroll area. The
 * m_clicked flag is set only around the model update that a click makes, and it tells
 * showSelectedTab whether to animate, so only clicks fade the pane in.
 */
#include "SettingsFeature/SettingsScreen.h"

#include "SettingsFeature/BrandHeader.h"
#include "SettingsFeature/BrandTabBar.h"
#include "SettingsFeature/RowDivider.h"
#include "SettingsFeature/SettingsModel.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin {

SettingsScreen::SettingsScreen(SettingsModel *model, PaneFactory makePane, QWidget *parent)
    : BrandBackground(parent)
    , m_model(model)
    , m_makePane(std::move(makePane))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *head = new QWidget(this);
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(22, 20, 22, 16);
    headLayout->setSpacing(16);
    headLayout->addWidget(new BrandHeader(head));
    m_tabBar = new BrandTabBar(head);
    headLayout->addWidget(m_tabBar);
    layout->addWidget(head);
    layout->addWidget(new RowDivider(0, 0.6 * 0.5, this));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(m_scrollArea, 1);

    // The bar starts on the model's tab without animation, before the first pane is shown.
    m_tabBar->setSelection(m_model->selectedTab(), false);
    connect(m_tabBar, &BrandTabBar::clicked, this, [this](SettingsTab tab) {
        // m_clicked is true only while setSelectedTab runs, so a selectedTabChanged emitted during
        // that call shows the pane animated; a change made anywhere else finds it false.
        m_clicked = true;
        m_model->setSelectedTab(tab);
        m_clicked = false;
    });
    connect(m_model, &SettingsModel::selectedTabChanged, this, [this] { showSelectedTab(m_clicked); });
    showSelectedTab(false);
}

void SettingsScreen::showSelectedTab(bool animated)
{
    const SettingsTab tab = m_model->selectedTab();
    m_tabBar->setSelection(tab, animated);

    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(22, 18, 22, 22);
    // A new pane is made on each switch. The stretch added after it keeps a short pane at the top
    // of the holder.
    m_pane = m_makePane(tab);
    layout->addWidget(m_pane);
    layout->addStretch(1);
    m_scrollArea->setWidget(holder); // the old pane goes
    // The new pane starts at the top, not at the previous pane's scroll offset.
    m_scrollArea->verticalScrollBar()->setValue(0);

    // Only a click whose pill motion is still running gets the fade; any other switch leaves the
    // pane fully opaque.
    if (!animated || !m_tabBar->isAnimating())
        return;
    // The new pane fades in over the pill's motion.
    auto *fade = new QGraphicsOpacityEffect(holder);
    fade->setOpacity(0);
    holder->setGraphicsEffect(fade);
    QVariantAnimation &motion = m_tabBar->motion();
    const QPointer<QWidget> target = holder;
    // Opacity follows the elapsed fraction of the motion: at 120 ms of a 240 ms motion it is 0.5.
    // qMax keeps a zero duration from dividing by zero.
    const auto progress = connect(&motion, &QVariantAnimation::valueChanged, holder, [target, &motion] {
        if (auto *effect = target ? qobject_cast<QGraphicsOpacityEffect *>(target->graphicsEffect()) : nullptr)
            effect->setOpacity(qBound(0.0, double(motion.currentTime()) / qMax(1, motion.duration()), 1.0));
    });
    // When the motion ends, the progress connection is dropped and the effect removed, so the pane
    // is drawn without it; the connection is single-shot so that it runs once per switch.
    connect(
        &motion, &QVariantAnimation::finished, holder,
        [target, progress] {
            QObject::disconnect(progress);
            if (target)
                target->setGraphicsEffect(nullptr);
        },
        Qt::SingleShotConnection);
}

} // namespace quorin
