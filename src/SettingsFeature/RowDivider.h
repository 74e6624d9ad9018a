#pragma once

#include <QWidget>

namespace quorin {

// A 1-pixel hairline at opacity 0.6, starting `leadingInset` from the left
// (54: where the row titles start; 0: the full width).
class RowDivider : public QWidget {
    Q_OBJECT

public:
    explicit RowDivider(int leadingInset = 54, qreal opacity = 0.6, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_leadingInset;
    const qreal m_opacity;
};

} // namespace quorin
