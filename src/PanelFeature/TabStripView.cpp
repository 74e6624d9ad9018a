/*
 * Keeps a row of flat, checkable buttons in step with the model's chips, and rebuilds whenever the
 * tabs, pinboards or selected tab change. Buttons are reused by position: a rebuild deletes or
 * appends buttons until there is one per chip, then rewrites each button's text and checked state.
 * A click handler captures its button's position, not a tab. When clicked, it looks up whichever
 * chip is at that position at that moment.
 */
#include "PanelFeature/TabStripView.h"

#include "PanelFeature/PanelModel.h"
#include "PanelFeature/PanelTheme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace quorin {

TabStripView::TabStripView(PanelModel &model, std::function<void(bool open)> onInlineEditorChanged, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onInlineEditorChanged(std::move(onInlineEditorChanged))
{
    setFocusPolicy(Qt::NoFocus);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    // The stretch is added first, and buttons are inserted at their own index, so they stay ahead
    // of the stretch and left-aligned.
    m_row->addStretch();
    connect(&model, &PanelModel::tabsChanged, this, &TabStripView::rebuild);
    connect(&model, &PanelModel::pinboardsChanged, this, &TabStripView::rebuild);
    connect(&model, &PanelModel::selectedTabChanged, this, &TabStripView::rebuild);
    rebuild();
}

void TabStripView::rebuild()
{
    const QList<TabChip> chips = m_model.chips();
    while (m_buttons.size() > chips.size())
        delete m_buttons.takeLast();
    while (m_buttons.size() < chips.size()) {
        auto *button = new QPushButton(this);
        button->setFlat(true);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(PanelTheme::font(12, PanelTheme::medium));
        const qsizetype index = m_buttons.size();
        // The index is checked against the chips as they are now, because the list may have shrunk
        // since the button was made.
        connect(button, &QPushButton::clicked, this, [this, index] {
            const QList<TabChip> now = m_model.chips();
            if (index < now.size())
                m_model.selectTab(now.at(index).tab);
            // A checkable button toggles itself on click, so clicking the already selected tab
            // would uncheck it. The rebuild resets every checked state from the model.
            rebuild();
        });
        m_row->insertWidget(int(index), button);
        m_buttons << button;
    }
    for (qsizetype i = 0; i < chips.size(); ++i) {
        QString text = chips.at(i).title;
        // Doubling '&' stops Qt reading it as a mnemonic, so "R&D" shows as typed.
        m_buttons.at(i)->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        m_buttons.at(i)->setChecked(chips.at(i).isSelected);
    }
}

} // namespace quorin
