#pragma once

#include <QAbstractButton>

namespace quorin {

// An on/off switch, tinted the brand blue when on; drawn at opacity 0.45
// while disabled, still showing its value.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Draws a control at opacity 0.45 while it is disabled, and fully otherwise.
void dimWhenDisabled(QWidget *control);

} // namespace quorin
