#pragma once

#include "SettingsFeature/SettingsPaneContext.h"
#include "SettingsFeature/SyncStatusLine.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorin {

class SwitchToggle;
class SyncService;

// The Sync tab: the switch, the server's address, the sync passphrase, the
// status line, the encryption reset, and the manual synchronisation with the
// time of the last one. It keeps nothing of
// its own: it shows the sync service and the preferences, and each control
// makes one call on the service (the address goes to the preference).
class SyncPane : public QWidget {
    Q_OBJECT

public:
    explicit SyncPane(const SettingsPaneContext &context, QWidget *parent = nullptr);

    SwitchToggle *toggle() const { return m_toggle; }
    QLineEdit *serverField() const { return m_server; }
    // The address check's refusal, in red under the server row.
    QLabel *serverRefusal() const { return m_refusal; }
    // The sync passphrase (none when sync is not encrypted): typed once per
    // computer, used at the next start, never shown again.
    QLineEdit *passphraseField() const { return m_passphrase; }
    // The passphrase typed again: a new key (the first set-up, a reset) is
    // made only from a passphrase typed twice, of 8 characters or more.
    QLineEdit *confirmationField() const { return m_confirmation; }
    QLabel *passphraseNote() const { return m_passphraseNote; }
    // Why the passphrase typed was not taken, in red under its rows.
    QLabel *passphraseRefusal() const { return m_passphraseRefusal; }
    // Offered once this computer keeps a key.
    QPushButton *resetEncryptionButton() const { return m_resetEncryption; }
    // The status line's symbol (its name in the property "symbol"), busy
    // indicator and text.
    QLabel *statusSymbol() const { return m_statusSymbol; }
    QProgressBar *busyIndicator() const { return m_busy; }
    QLabel *statusText() const { return m_statusText; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *syncButton() const { return m_sync; }
    QLabel *lastSyncText() const { return m_lastSync; }

    // "Last sync: never", or "Last sync: " and how long ago `date` was.
    static QString lastSyncLine(const std::optional<QDateTime> &date, const QDateTime &now,
                                const QLocale &locale = QLocale());

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeStatusLine(QWidget *parent);
    QWidget *makeLastSyncLine(QWidget *parent);
    void refresh();
    void refreshLastSync();
    void commitServer();
    void commitPassphrase();
    void commitConfirmation();
    void refusePassphrase(const QString &why);
    void resetEncryption();
    void refreshPassphrase();

    const SettingsPaneContext m_context;
    SyncService &m_service;
    SwitchToggle *m_toggle = nullptr;
    QLineEdit *m_server = nullptr;
    QLabel *m_refusal = nullptr;
    QLineEdit *m_passphrase = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QLabel *m_passphraseNote = nullptr;
    QLabel *m_passphraseRefusal = nullptr;
    QPushButton *m_resetEncryption = nullptr;
    QWidget *m_resetRow = nullptr;
    QWidget *m_resetDivider = nullptr;
    QLabel *m_statusSymbol = nullptr;
    QProgressBar *m_busy = nullptr;
    QLabel *m_statusText = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_sync = nullptr;
    QLabel *m_lastSync = nullptr;
};

} // namespace quorin
