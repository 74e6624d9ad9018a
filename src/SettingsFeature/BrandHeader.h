#pragma once

#include <QWidget>

class QLabel;

namespace quorin {

// The program's tile, "Quorin Settings" and the version line.
class BrandHeader : public QWidget {
    Q_OBJECT

public:
    explicit BrandHeader(QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }

private:
    QLabel *m_version = nullptr;
};

} // namespace quorin
