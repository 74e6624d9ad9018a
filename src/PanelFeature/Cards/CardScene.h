#pragma once

#include "Domain/ContentKind.h"
#include "PanelFeature/Cards/CardPresentation.h"
#include "PanelFeature/Cards/PanelCardLayout.h"
#include "PanelFeature/Style/TextBlock.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

namespace quorin {

// One placed element of a card: a fill, a stroke, lines of text, a symbol, a
// picture or a gradient, in paint order.
struct CardElement {
    enum class Kind { fill, headerBand, stroke, text, symbol, picture, gradient };
    enum class Fit { stretch, fit, fill };

    Kind kind = Kind::fill;
    // What the element shows ("header.title", "footer.badge", ...), for tests
    // and hit tests.
    QString role;
    QRectF rect;
    QColor color;
    qreal radius = 0;
    qreal lineWidth = 0; // strokes lie inside `rect`
    TextBlock text;
    QString symbol;
    QImage picture;
    Fit fit = Fit::stretch;
    qreal opacity = 1;
    QList<std::pair<qreal, QColor>> stops; // a gradient from top to bottom
    QString toolTip;
    // Listed to assistive technology under this name when not empty.
    QString accessibleName;
};

// What the layout step needs, every value already read: the card's texts,
// and its pictures decoded at the size they are drawn.
struct CardSceneInput {
    PanelCardLayout layout = PanelCardLayout::standard;
    CardPresentation presentation;
    ContentKind kind = ContentKind::text;
    std::optional<QString> itemTitle = std::nullopt;
    QString headerTitle = {};
    QString age = {};
    bool hasInterpretation = false;
    bool isInterpretationLoading = false;
    std::optional<QImage> appIcon = std::nullopt;
    // Image items: the decoded thumbnail, if any.
    std::optional<QImage> thumbnail = std::nullopt;
    // Link items: whether the picture's bytes are there, and the picture
    // when they decode; the favicon when it decodes.
    bool isInPinboard = false;
    bool hasLinkImageData = false;
    std::optional<QImage> linkPicture = std::nullopt;
    std::optional<QImage> favicon = std::nullopt;
};

// A card laid out: its regions and elements, in the card's coordinates
// (device-independent pixels, the frame at the origin).
struct CardScene {
    QRectF frame;
    QRectF header;
    QRectF content;
    QRectF footer;
    QList<CardElement> elements;
    // Where the interpretation section and the loading indicator go.
    std::optional<QRectF> interpretationSlot;
    std::optional<QRectF> busyIndicator;

    static CardScene layOut(const CardSceneInput &input);

    // The first element of `role`; nullptr when there is none.
    const CardElement *find(QStringView role) const;
    bool has(QStringView role) const { return find(role) != nullptr; }
    // The tooltip of the topmost element at `point`, if any.
    QString toolTipAt(const QPointF &point) const;
};

// The layout's fixed sizes.
struct CardMetrics {
    QSizeF frame;
    qreal headerHeight;
    qreal headerPadding;
    static constexpr qreal footerHeight = 34;
    static constexpr qreal iconEdge = 22;
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal linkPictureHeight = 76;

    static CardMetrics of(PanelCardLayout layout);
    qreal contentHeight() const { return frame.height() - headerHeight - footerHeight; }
};

// The largest picture size a region of the card asks for, in pixels at
// `devicePixelRatio`: what the pictures are decoded at.
int thumbnailPixelSize(PanelCardLayout layout, qreal devicePixelRatio);
int linkPicturePixelSize(PanelCardLayout layout, bool overlay, qreal devicePixelRatio);
int faviconPixelSize(qreal devicePixelRatio);

} // namespace quorin
