#pragma once

#include "Domain/Pinboard.h"
#include "PanelFeature/Model/PanelTab.h"
#include "PanelFeature/Model/TabChip.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// What the tab strip shows of the panel's tabs.
namespace quorin {

// One chip per tab, in tab order: "Clipboard History" without colour for the
// history tab; for a pinboard tab the name and colour of the first pinboard
// with its identifier (an empty title and no colour when there is none). The
// chip whose tab equals `selectedTab` is selected.
QList<TabChip> tabChips(const QList<PanelTab> &tabs, const QList<Pinboard> &pinboards, const PanelTab &selectedTab);

// One named pinboard colour. Its identity is its hex text.
struct PinboardPaletteChoice {
    QString name;
    // "#" and six upper-case hexadecimal digits.
    QString hex;

    const QString &id() const noexcept { return hex; }

    friend bool operator==(const PinboardPaletteChoice &, const PinboardPaletteChoice &) = default;
};

// The eight colours offered for a pinboard, red first. Names are shown as
// they stand.
struct PinboardPalette {
    PinboardPalette() = delete;

    static const std::array<PinboardPaletteChoice, 8> &choices();
    // The hex texts of choices(), in order; built once.
    static const QStringList &colors();
    // The first choice's colour.
    static QString defaultColor() { return QStringLiteral("#FF3B30"); }
};

} // namespace quorin
