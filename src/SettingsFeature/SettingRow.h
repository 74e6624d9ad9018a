#pragma once

#include "SettingsFeature/TileFill.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace quorin {

class AccentTile;

// One row of a card: a 28-pixel icon tile, the title with its description
// under it, and the trailing control at the end.
class SettingRow : public QWidget {
    Q_OBJECT

public:
    SettingRow(const QString &icon, TileFill tile, const QString &title, std::optional<QString> description,
               QWidget *trailing, QWidget *parent = nullptr);

    AccentTile *tile() const { return m_tile; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *descriptionLabel() const { return m_description; }
    QWidget *trailing() const { return m_trailing; }
    void setDescription(const QString &description);

private:
    AccentTile *m_tile = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_trailing = nullptr;
};

// The secondary label colour, for captions.
void makeSecondary(QLabel *label);

} // namespace quorin
