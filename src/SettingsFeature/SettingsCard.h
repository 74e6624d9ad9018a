#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace quorin {

// A titled group of rows: the title in upper case over a rounded panel that
// stacks the rows without spacing, and a footer under it.
class SettingsCard : public QWidget {
    Q_OBJECT

public:
    SettingsCard(std::optional<QString> title, std::optional<QString> footer, QWidget *parent = nullptr);

    // Adds a row (or a divider) at the panel's end.
    void addRow(QWidget *row);
    // The footer text; none hides it.
    void setFooter(const std::optional<QString> &footer);
    QLabel *footerLabel() const { return m_footer; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *panel() const { return m_panel; }

private:
    QLabel *m_title = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_footer = nullptr;
};

} // namespace quorin
