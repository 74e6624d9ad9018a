#pragma once

#include "SettingsFeature/TileFill.h"

#include <QWidget>

namespace quorin {

// A rounded square of `size` with corners of 0.28 × size, filled, with the
// symbol in white at half the size in its middle, and a soft shadow below.
// Painted, shadow included.
class AccentTile : public QWidget {
    Q_OBJECT

public:
    AccentTile(QString symbol, TileFill fill, int size, QWidget *parent = nullptr);

    void setFill(TileFill fill);
    const TileFill &fill() const { return m_fill; }
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QString m_symbol;
    TileFill m_fill;
    const int m_size;
};

} // namespace quorin
