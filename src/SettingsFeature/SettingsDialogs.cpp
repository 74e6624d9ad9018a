#include "SettingsFeature/SettingsDialogs.h"

#include "PasteImport/PasteImport.h"
#include "SettingsFeature/ApplicationChooser.h"

#include "SettingsFeature/SettingsMessageBox.h"

#include <QDir>
#include <QFileDialog>

namespace quorin {

SettingsDialogs SettingsDialogs::live()
{
    return SettingsDialogs{
        .alert =
            [](QWidget *parent, const QString &title, const QString &text) {
                SettingsMessageBox box(SettingsMessageBox::Kind::information, title, text, QString(),
                                       QStringLiteral("OK"), parent);
                box.exec();
            },
        .confirm =
            [](QWidget *parent, const QString &title, const QString &message, const QString &destructive,
               const QString &cancel) {
                SettingsMessageBox box(SettingsMessageBox::Kind::warning, title, message, destructive, cancel, parent);
                return box.exec() == QDialog::Accepted;
            },
        .chooseFile = [](QWidget *parent, const QString &title, const QString &acceptLabel) -> std::optional<QString> {
            // The home folder, not wherever the program was started from.
            QFileDialog dialog(parent, title, QDir::homePath());
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setLabelText(QFileDialog::Accept, acceptLabel);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            const QStringList files = dialog.selectedFiles();
            return files.isEmpty() ? QString() : files.front();
        },
        .chooseApplications =
            [](QWidget *parent, const SettingsModel &model) {
                ApplicationChooser chooser(model, parent);
                if (chooser.exec() != QDialog::Accepted)
                    return QStringList();
                return chooser.chosenIDs();
            },
        .locatePasteStore = [] { return quorin::locatePasteStore(); },
    };
}

} // namespace quorin
