#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quorin {

// A small indeterminate progress indicator: an arc turning on Qt's
// animation timer, only while the widget is shown. GUI thread.
class BusyIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int edge = 16;

    explicit BusyIndicator(QWidget *parent = nullptr);

    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
};

} // namespace quorin
