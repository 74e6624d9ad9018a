#pragma once

#include "Domain/Interpretation/Interpretation.h"
#include "PanelFeature/Cards/CardScene.h"
#include "PanelFeature/Cards/PanelCardLayout.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace quorin {

// What a card's interpretation section is laid out from, every value already
// read.
struct InterpretationSectionInput {
    PanelCardLayout layout = PanelCardLayout::standard;
    // The section's size: the card's content area.
    QSizeF size;
    Interpretation interpretation;
    // The item's text, if it has one.
    std::optional<QString> textContent = std::nullopt;
    // Map readings: whether picture bytes are there, and the picture when
    // they decode.
    bool hasMapSnapshot = false;
    std::optional<QImage> mapPicture = std::nullopt;
    bool isMapSnapshotLoading = false;
    bool isAccessibilityTextSize = false;
    bool isFocused = false;
    std::optional<qsizetype> focusedInterpretationValueIndex = std::nullopt;
};

// One control of the section: a child button placed by the layout.
struct SectionControl {
    enum class Action { copyValue, pasteValue, moreConversions, pasteOriginal, copyOriginal };

    Action action = Action::copyValue;
    // The value row the control belongs to; -1 for the others.
    qsizetype row = -1;
    QRectF rect;
    // A symbol in an 18 × 18 tile, or a text (with a trailing symbol for the
    // more-conversions button).
    QString symbol;
    QString text;
    QFont font;
    QColor color;
    // The accent behind "Paste original" while the item itself is selected.
    bool highlighted = false;
    QString toolTip;
    QString accessibleName;
    QString accessibleDescription;
};

// One value row of the conversion strip.
struct SectionValueRow {
    InterpretationValue value;
    QRectF rect;
    bool isSelected = false;
    // label ", " display, the label as stored.
    QString accessibleName;
};

// The interpretation section laid out, in its own coordinates: the drawn
// elements in paint order, the controls, and what assistive technology is
// told about the copied text, the map and the swatch.
struct InterpretationSectionScene {
    static constexpr qreal iconTile = 18;
    static constexpr qreal colorSwatchHeight = 48;

    QList<CardElement> elements;
    QList<SectionControl> controls;
    QList<SectionValueRow> rows;
    int conversionRowLimit = 1;
    // Where the loading indicator of the map placeholder goes.
    std::optional<QRectF> busyIndicator;

    struct Described {
        QRectF rect;
        QString name;
        QString value;
    };
    Described copiedText;
    std::optional<Described> map;
    std::optional<Described> swatch;

    static InterpretationSectionScene layOut(const InterpretationSectionInput &input);

    const CardElement *find(QStringView role) const;
    bool has(QStringView role) const { return find(role) != nullptr; }
    QString toolTipAt(const QPointF &point) const;
};

// How many value rows a card shows before it offers the rest in the details.
int conversionRowLimit(const InterpretationKind &kind, bool isAccessibilityTextSize);

// A value's label as the rows show it: dashes as spaces, upper-cased.
QString conversionLabelText(const QString &label);

// "Map of %1, latitude %2, longitude %3", or without a label "Map at
// latitude %1, longitude %2"; the coordinates with six decimals whatever the
// locale.
QString mapAccessibleLabel(double latitude, double longitude, const std::optional<QString> &label);

// The notice's symbol: "wifi.slash" for a notice beginning with "Offline".
QString noticeSymbol(const QString &notice);

} // namespace quorin
