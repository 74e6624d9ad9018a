/*
 * Fills a multi-selection list with the model's installed applications. Each row shows the name,
 * or the id when there is no name, and keeps the id in Qt::UserRole and in its tooltip; it gets an
 * icon when the model returns one. "Ignore" is the default button and is enabled only while a row
 * is selected. Pressing it or double-clicking a row accepts the dialog, and chosenIDs then reads
 * the selected ids back.
 */
#include "SettingsFeature/ApplicationChooser.h"

#include "SettingsFeature/SettingsModel.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin {

ApplicationChooser::ApplicationChooser(const SettingsModel &model, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Choose Applications"));
    resize(420, 480);
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(24, 24));
    layout->addWidget(m_list);

    struct Row {
        QString id;
        QString name;
    };
    std::vector<Row> rows;
    for (const InstalledApplication &application : model.installedApplications())
        rows.push_back({application.bundleID, application.name.value_or(application.bundleID)});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names compare case-insensitively in locale order. Equal names fall back to comparing ids, so
    // two apps both named "Notes" keep a fixed order by id.
    std::sort(rows.begin(), rows.end(), [&collator](const Row &a, const Row &b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    const qreal scale = devicePixelRatioF();
    for (const Row &row : rows) {
        auto *item = new QListWidgetItem(row.name, m_list);
        item->setData(Qt::UserRole, row.id);
        item->setToolTip(row.id);
        // The icon is requested at 24 with the device pixel ratio; an empty optional leaves the
        // row without an icon.
        if (const auto icon = model.icon(row.id, 24, scale))
            item->setIcon(QIcon(QPixmap::fromImage(*icon)));
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_ignore = buttons->addButton(QStringLiteral("Ignore"), QDialogButtonBox::AcceptRole);
    m_ignore->setDefault(true);
    m_ignore->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_ignore->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QStringList ApplicationChooser::chosenIDs() const
{
    QStringList ids;
    // Walks the rows by index instead of using selectedItems(), so the ids come back in displayed
    // order rather than in the order they were selected.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected())
            ids << m_list->item(row)->data(Qt::UserRole).toString();
    }
    return ids;
}

} // namespace quorin
