#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace quorin {

class PanelModel;

// The row of tabs in the panel's header: one flat button per chip of the
// model, showing its title and whether it is selected; a click selects the
// tab. Takes no keyboard focus. GUI thread.
class TabStripView final : public QWidget {
    Q_OBJECT

public:
    TabStripView(PanelModel &model, std::function<void(bool open)> onInlineEditorChanged, QWidget *parent = nullptr);

    // The chips' buttons, in order.
    QList<QPushButton *> chipButtons() const { return m_buttons; }

private:
    void rebuild();

    PanelModel &m_model;
    const std::function<void(bool open)> m_onInlineEditorChanged;
    QHBoxLayout *m_row = nullptr;
    QList<QPushButton *> m_buttons;
};

} // namespace quorin
