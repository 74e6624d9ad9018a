/*
 * Lays out a settings row from left to right: an accent tile, the title with an optional caption
 * under it, and an optional trailing control that the row adopts as its child. makeSecondary is
 * the shared way captions get their dimmer colour.
 */
#include "SettingsFeature/SettingRow.h"

#include "SettingsFeature/AccentTile.h"
#include "SettingsFeature/SettingsBranding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorin {

void makeSecondary(QLabel *label)
{
    label->setForegroundRole(QPalette::PlaceholderText);
}

SettingRow::SettingRow(const QString &icon, TileFill tile, const QString &title, std::optional<QString> description,
                       QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14 - 3, 11, 14, 11); // the tile carries 3 of shadow room
    layout->setSpacing(12 - 3);

    m_tile = new AccentTile(icon, std::move(tile), 28, this);
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setFont(TextStyle::body());
    texts->addWidget(m_title);
    m_description = new QLabel(description.value_or(QString()), this);
    m_description->setFont(TextStyle::caption());
    m_description->setWordWrap(true);
    makeSecondary(m_description);
    // A missing description hides the label, and since hidden widgets take no layout space, no
    // empty caption line is left.
    m_description->setVisible(description.has_value());
    texts->addWidget(m_description);
    layout->addLayout(texts, 1);

    layout->addSpacing(12);
    if (trailing) {
        // The title's size, whatever the platform theme gives its controls
        // (larger than the title, on some).
        trailing->setFont(TextStyle::body());
        // The control is reparented to the row, so it is destroyed along with the row.
        trailing->setParent(this);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SettingRow::setDescription(const QString &description)
{
    m_description->setText(description);
    // Always made visible, even for a row built without a description or given an empty string.
    m_description->setVisible(true);
}

} // namespace quorin
