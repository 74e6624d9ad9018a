#pragma once

#include <QWidget>

namespace quorin {

// The settings window's background: the window colour with the brand wash
// over it.
class BrandBackground : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quorin
