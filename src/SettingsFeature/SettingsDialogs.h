#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quorin {

class SettingsModel;

// The settings window's dialogs and the one file-system look-up behind its
// import, through one seam: the live value shows real dialogs, tests answer
// them without a modal loop.
struct SettingsDialogs {
    // An informational alert with one "OK" button.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> alert;
    // A confirmation; true when the destructive button was chosen.
    std::function<bool(QWidget *parent, const QString &title, const QString &message, const QString &destructive,
                       const QString &cancel)>
        confirm;
    // One existing file; nothing when cancelled, an empty path when no file
    // was chosen.
    std::function<std::optional<QString>(QWidget *parent, const QString &title, const QString &acceptLabel)> chooseFile;
    // Installed applications to ignore; their ids, empty when cancelled.
    std::function<QStringList(QWidget *parent, const SettingsModel &model)> chooseApplications;
    // The other clipboard manager's store where it usually lies.
    std::function<std::optional<QString>()> locatePasteStore;

    static SettingsDialogs live();
};

} // namespace quorin
