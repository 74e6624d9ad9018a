#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace quorin {

class SettingsModel;

// Lists the installed applications (icon and name, sorted by name) for the
// user to pick the ones to ignore; "Cancel" and "Ignore".
class ApplicationChooser : public QDialog {
    Q_OBJECT

public:
    explicit ApplicationChooser(const SettingsModel &model, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QPushButton *ignoreButton() const { return m_ignore; }
    // The ids of the selected rows, in list order.
    QStringList chosenIDs() const;

private:
    QListWidget *m_list = nullptr;
    QPushButton *m_ignore = nullptr;
};

} // namespace quorin
