#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace quorin {

// A question or a notice from the settings window, in its look: the theme's
// warning sign or the application icon, the whole title as a headline over the message (the
// box is wide enough for the title bar to show it whole), and the buttons on
// the right. The dismissing button is the default, so Return never destroys
// anything; a destructive button is drawn in red. Modal to its parent.
class SettingsMessageBox : public QDialog {
    Q_OBJECT

public:
    enum class Kind { information, warning };

    // `destructive` empty: a notice with `dismiss` only.
    SettingsMessageBox(Kind kind, const QString &title, const QString &message, const QString &destructive,
                       const QString &dismiss, QWidget *parent = nullptr);

    // Nothing for a notice.
    QPushButton *destructiveButton() const { return m_destructive; }
    QPushButton *dismissButton() const { return m_dismiss; }

private:
    QPushButton *m_destructive = nullptr;
    QPushButton *m_dismiss = nullptr;
};

} // namespace quorin
