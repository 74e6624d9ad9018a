/*
 * Declares the General tab pane. The private builders create its cards in the constructor and
 * store the control pointers, and the update functions later read and change those controls. The
 * public accessors expose each control. The fields are non-owning pointers to widgets made by the
 * builders.
 */
#pragma once

#include "SettingsFeature/SettingsPaneContext.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace quorin {

class HistoryCard;
class IconStylePicker;
class SettingRow;
class SwitchToggle;

// The General tab: the "Startup", "Integration", "Feedback" and "History"
// cards. Each control binds one preference or calls one model operation.
class GeneralPane : public QWidget {
    Q_OBJECT

public:
    // Every control pointer is set during construction; each stays null only until the builder
    // that creates it has run.
    explicit GeneralPane(const SettingsPaneContext &context, QWidget *parent = nullptr);

    SwitchToggle *launchToggle() const { return m_launch; }
    QWidget *approvalRow() const { return m_approval; }
    QPushButton *revealButton() const { return m_reveal; }
    SwitchToggle *directPasteToggle() const { return m_directPaste; }
    QComboBox *plainTextPicker() const { return m_plainText; }
    QLabel *plainTextExplanation() const { return m_plainTextExplanation; }
    QComboBox *urlCleaningPicker() const { return m_urlCleaning; }
    QLabel *urlCleaningExplanation() const { return m_urlCleaningExplanation; }
    SwitchToggle *captureToggle() const { return m_capture; }
    SwitchToggle *pasteIncomingToggle() const { return m_pasteIncoming; }
    SwitchToggle *incomingCardToggle() const { return m_incomingCard; }
    QComboBox *incomingTimingPicker() const { return m_incomingTiming; }
    SettingRow *summaryRow() const { return m_summaryRow; }
    QLabel *summaryStatus() const { return m_summaryStatus; }
    SwitchToggle *summaryToggle() const { return m_summary; }
    SwitchToggle *trayIconToggle() const { return m_trayIcon; }
    IconStylePicker *iconStylePicker() const { return m_iconStyle; }
    HistoryCard *historyCard() const { return m_history; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *startupCard();
    QWidget *integrationCard();
    QWidget *feedbackCard();
    // These three read the model and settings and push state into the stored controls, so the
    // controls they touch must be built before they first run.
    void updateLaunch();
    void updateEnabling();
    void updateSummary();
    void trayIconChanged(bool shown);

    // Holds a copy of the context it was given. Lambdas built from it capture the model pointer,
    // so the model must outlive the pane.
    const SettingsPaneContext m_context;
    SwitchToggle *m_launch = nullptr;
    QWidget *m_approval = nullptr;
    QPushButton *m_reveal = nullptr;
    SwitchToggle *m_directPaste = nullptr;
    QComboBox *m_plainText = nullptr;
    QLabel *m_plainTextExplanation = nullptr;
    QComboBox *m_urlCleaning = nullptr;
    QLabel *m_urlCleaningExplanation = nullptr;
    SwitchToggle *m_capture = nullptr;
    SwitchToggle *m_pasteIncoming = nullptr;
    SwitchToggle *m_incomingCard = nullptr;
    QComboBox *m_incomingTiming = nullptr;
    // updateSummary rewrites this row's description and tile fill.
    SettingRow *m_summaryRow = nullptr;
    QLabel *m_summaryStatus = nullptr;
    SwitchToggle *m_summary = nullptr;
    SwitchToggle *m_trayIcon = nullptr;
    IconStylePicker *m_iconStyle = nullptr;
    HistoryCard *m_history = nullptr;
};

} // namespace quorin
