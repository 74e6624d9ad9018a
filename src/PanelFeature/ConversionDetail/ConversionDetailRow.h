#pragma once

#include "Domain/Interpretation/InterpretationValue.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace quorin {

class SelectableText;

// One result of the conversion-details page: the label, the value (selectable,
// wrapped, never cut) and its Copy and Paste buttons. A press and release
// anywhere in the row but on its buttons picks it; a drag across the value
// selects text. Named "conversion-detail-result-" and its index. GUI thread.
class ConversionDetailRow final : public QWidget {
    Q_OBJECT

public:
    ConversionDetailRow(qsizetype index, const InterpretationValue &value, QWidget *parent = nullptr);

    qsizetype index() const { return m_index; }
    const InterpretationValue &value() const { return m_value; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QPushButton *copyButton() const { return m_copy; }
    QPushButton *pasteButton() const { return m_paste; }
    SelectableText *valueText() const { return m_valueText; }

    // Set by the page.
    std::function<void()> onPick;
    std::function<void(const InterpretationValue &value)> onCopy;
    std::function<void(const InterpretationValue &value)> onPaste;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const qsizetype m_index;
    const InterpretationValue m_value;
    bool m_selected = false;
    std::optional<QPoint> m_pressedAt;
    SelectableText *m_valueText;
    QPushButton *m_copy;
    QPushButton *m_paste;
};

} // namespace quorin
