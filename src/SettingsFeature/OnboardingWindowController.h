#pragma once

#include "Clients/PermissionsClient.h"
#include "Core/Clock.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace quorin {

// Whether the onboarding window shows the confirmation instead of the
// buttons. Signals only on a change.
class OnboardingModel : public QObject {
    Q_OBJECT

public:
    bool granted() const { return m_granted; }
    void setGranted(bool granted);

Q_SIGNALS:
    void grantedChanged();

private:
    bool m_granted = false;
};

// The window that explains why pasting into other applications needs the
// XTEST extension ("trusted" on X11), checks again on request, watches once a
// second until it is there, confirms it and closes 1.2 s later. The window is
// built on the first show() and kept; closing it with the title bar keeps the
// watch running, "Later" stops it. GUI thread.
class OnboardingWindowController : public QObject {
    Q_OBJECT

public:
    OnboardingWindowController(PermissionsClient permissions, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    // Shows the window unless Quorin is trusted already.
    void showIfNeeded();
    // Shows the window, centred, with the current trust.
    void show();
    // Stops the watch and hides the window.
    void close();

    // "Check Again": asks for the trust (with the prompt, which X11 ignores),
    // then starts the watch unless one runs.
    void checkAgain();

    OnboardingModel &model() { return m_model; }
    bool isPolling() const { return m_polling; }
    // Nothing until the first show().
    QDialog *window() const { return m_window; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *checkAgainButton() const { return m_checkAgain; }
    QWidget *buttonRow() const { return m_buttons; }
    QWidget *confirmation() const { return m_confirmation; }

private:
    void buildWindow();
    void startPoll();
    void schedulePoll();
    void updateContent();

    const PermissionsClient m_permissions;
    const std::shared_ptr<Clock> m_clock;
    OnboardingModel m_model;
    QPointer<QDialog> m_window;
    QWidget *m_buttons = nullptr;
    QWidget *m_confirmation = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_checkAgain = nullptr;
    TimerHandle m_poll;
    bool m_polling = false;
};

} // namespace quorin
