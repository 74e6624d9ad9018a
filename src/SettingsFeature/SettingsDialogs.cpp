#include "SettingsFeature/SettingsDialogs.h"

#include "PasteImport/PasteImport.h"
#include "SettingsFeature/ApplicationChooser.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quorin {

SettingsDialogs SettingsDialogs::live()
{
    return SettingsDialogs{
        .alert =
            [](QWidget *parent, const QString &title, const QString &text) {
                QMessageBox box(QMessageBox::Information, title, title, QMessageBox::Ok, parent);
                box.setInformativeText(text);
                box.exec();
            },
        .confirm =
            [](QWidget *parent, const QString &title, const QString &message, const QString &destructive,
               const QString &cancel) {
                QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
                box.setInformativeText(message);
                QPushButton *confirm = box.addButton(destructive, QMessageBox::DestructiveRole);
                QPushButton *dismiss = box.addButton(cancel, QMessageBox::RejectRole);
                box.setDefaultButton(dismiss);
                box.exec();
                return box.clickedButton() == confirm;
            },
        .chooseFile = [](QWidget *parent, const QString &title, const QString &acceptLabel) -> std::optional<QString> {
            QFileDialog dialog(parent, title);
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
