#pragma once

#include "Domain/HistoryCapacity.h"
#include "SettingsFeature/SettingsCard.h"
#include "SettingsFeature/SettingsPaneContext.h"

#include <QAbstractButton>
#include <array>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorin {

// The General pane's "History" card: the retention (and how many items the
// last change removed), the import from Paste with its progress and outcome,
// and clearing the history.
class HistoryCard : public SettingsCard {
    Q_OBJECT

public:
    explicit HistoryCard(const SettingsPaneContext &context, QWidget *parent = nullptr);

    QAbstractButton *retentionButton(HistoryCapacity capacity) const { return m_retention.at(size_t(capacity)); }
    QPushButton *importButton() const { return m_import; }
    QPushButton *clearButton() const { return m_clear; }
    QWidget *statusLine() const { return m_statusLine; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *busyBar() const { return m_busy; }

    // Imports the store where it usually lies, else the file the user
    // chooses; a cancel or no file starts nothing.
    void chooseAndImportPasteDatabase();
    // Asks before clearing the history.
    void confirmClear();

private:
    void refresh();

    const SettingsPaneContext m_context;
    std::array<QAbstractButton *, 4> m_retention{};
    QPushButton *m_import = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_statusLine = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_busy = nullptr;
};

} // namespace quorin
