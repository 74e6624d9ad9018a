/*
 * Builds the section's scene from an InterpretationSectionInput, top to bottom, keeping a running
 * y. It fills four things: painted CardElements through CardElementBuilder, SectionControls for
 * the buttons, SectionValueRows and described parts for accessibility, and a rect for the busy
 * indicator. The result depends only on the input, so the widget can compare inputs and skip a
 * rebuild. find and toolTipAt answer queries against a built scene. The free helpers set the row
 * limit, the label text, the map's spoken label and the notice symbol.
 */
#include "PanelFeature/Cards/InterpretationSectionScene.h"

#include "Core/CaseMapping.h"
#include "PanelFeature/Cards/CardElementBuilder.h"
#include "PanelFeature/Style/BusyIndicator.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "PanelFeature/Style/TextBlock.h"

#include <QCoreApplication>
#include <QFontMetricsF>

#include <algorithm>

namespace quorin {

namespace {

using Kind = CardElement::Kind;
using PanelTheme::white;

QString translated(const char *text)
{
    return QCoreApplication::translate("InterpretationSection", text);
}

// Gaps and paddings that differ between the expanded layout and the others.
struct SectionSizes {
    qreal spacing;
    qreal paddingX;
    qreal paddingY;
    qreal copiedPaddingX;
    qreal copiedPaddingY;
    qreal mapHeight;
};

SectionSizes sizesOf(PanelCardLayout layout)
{
    // Expanded: spacing 7, padding 12 by 10, copied-text padding 8 by 4, map height 50. Any other
    // layout: 4, 10 by 8, 6 by 3, 46.
    return layout == PanelCardLayout::expanded ? SectionSizes{7, 12, 10, 8, 4, 50} : SectionSizes{4, 10, 8, 6, 3, 46};
}

qreal lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

} // namespace

// Accessibility text sizes always allow one row. Otherwise KeyValue and Plain allow two and every
// other kind allows one.
int conversionRowLimit(const InterpretationKind &kind, bool isAccessibilityTextSize)
{
    if (isAccessibilityTextSize)
        return 1;
    return kind.as<InterpretationKind::KeyValue>() || kind.as<InterpretationKind::Plain>() ? 2 : 1;
}

// Hyphens become spaces before uppercasing, so a stored label such as "unix-time" is shown with a
// space instead.
QString conversionLabelText(const QString &label)
{
    QString spaced = label;
    spaced.replace(u'-', u' ');
    return uppercasedFull(spaced);
}

QString mapAccessibleLabel(double latitude, double longitude, const std::optional<QString> &label)
{
    // Written as C's "%lf" writes it, in any locale.
    const QString lat = QString::number(latitude, 'f', 6);
    const QString lon = QString::number(longitude, 'f', 6);
    if (label)
        return translated("Map of %1, latitude %2, longitude %3").arg(*label, lat, lon);
    return translated("Map at latitude %1, longitude %2").arg(lat, lon);
}

// The check is case-sensitive: only a notice that begins with "Offline" gets wifi.slash, and every
// other notice gets the clock.
QString noticeSymbol(const QString &notice)
{
    return notice.startsWith(u"Offline") ? QStringLiteral("wifi.slash") : QStringLiteral("clock");
}

InterpretationSectionScene InterpretationSectionScene::layOut(const InterpretationSectionInput &input)
{
    InterpretationSectionScene scene;
    CardElementBuilder build(scene.elements);
    const SectionSizes sizes = sizesOf(input.layout);
    const Interpretation &interpretation = input.interpretation;
    const QList<InterpretationValue> values = interpretation.actionableValues();
    scene.conversionRowLimit = quorin::conversionRowLimit(interpretation.kind, input.isAccessibilityTextSize);

    const qreal left = sizes.paddingX;
    // The width is clamped at 0 when the section is narrower than its two side paddings.
    const qreal width = std::max<qreal>(0, input.size.width() - 2 * sizes.paddingX);
    qreal y = sizes.paddingY;
    bool first = true;
    // The top of the next child, after the spacing when one came before.
    const auto next = [&]() -> qreal {
        if (!std::exchange(first, false))
            y += sizes.spacing;
        return y;
    };

    // The headline: any text that is not empty, blanks included.
    if (!interpretation.headline.isEmpty()) {
        const QFont font = PanelTheme::subheadline(PanelTheme::semibold);
        TextBlock block = TextBlock::layOut(interpretation.headline, font, width, 2);
        // A headline of blanks can lay out to no lines. A single empty line of the font's height
        // keeps its space in the layout.
        if (block.lines.isEmpty())
            block.lines.append({QString(), QRectF(0, 0, 0, lineHeight(font))});
        CardElement &headline = build.text(u"headline"_qs, QPointF(left, next()), block, white(0.94));
        headline.toolTip = boundedToolTip(interpretation.headline);
        headline.accessibleName = interpretation.headline;
        y += block.height();
    }

    // The copied text.
    {
        // The copied-text box is always laid out; a missing textContent shows as empty.
        const QString text = input.textContent.value_or(QString());
        const QFont captionFont = PanelTheme::caption2(PanelTheme::bold);
        const QFont textFont = PanelTheme::caption(PanelTheme::medium, true);
        // The inner height is the taller of the two fonts' line heights, and the box adds
        // copiedPaddingY above and below it.
        const qreal inner = std::max(lineHeight(captionFont), lineHeight(textFont));
        const QRectF box(left, next(), width, inner + 2 * sizes.copiedPaddingY);
        CardElement &background = build.fill(u"copiedText"_qs, box, white(0.1), 5);
        background.toolTip = boundedToolTip(text);
        const QString captionText = translated("COPIED TEXT");
        const qreal captionWidth = QFontMetricsF(captionFont).horizontalAdvance(captionText);
        const qreal contentTop = box.top() + sizes.copiedPaddingY;
        build.text(u"copiedText.caption"_qs,
                   QPointF(box.left() + sizes.copiedPaddingX, contentTop + (inner - lineHeight(captionFont)) / 2),
                   TextBlock::oneLine(captionText, captionFont, captionWidth + 1, Qt::ElideRight), white(0.66));
        // The text starts 5 after the caption. Its width clamps at 0, and long text is elided in
        // the middle.
        const qreal textLeft = box.left() + sizes.copiedPaddingX + captionWidth + 5;
        const qreal textWidth = std::max<qreal>(0, box.right() - sizes.copiedPaddingX - textLeft);
        build.text(u"copiedText.text"_qs, QPointF(textLeft, contentTop + (inner - lineHeight(textFont)) / 2),
                   TextBlock::oneLine(text, textFont, textWidth, Qt::ElideMiddle), white());
        scene.copiedText = {box, translated("Copied text"), text};
        y = box.bottom();
    }

    // The rich preview.
    if (const auto *map = interpretation.kind.as<InterpretationKind::Map>()) {
        const QRectF box(left, next(), width, sizes.mapHeight);
        // A ready picture fills the box with radius 7. Otherwise a placeholder is drawn, with
        // either the busy indicator's rect centred in it while loading or a map symbol.
        if (input.mapPicture) {
            CardElement &picture = build.add(Kind::picture, u"map.picture"_qs, box);
            picture.picture = *input.mapPicture;
            picture.fit = CardElement::Fit::fill;
            picture.radius = 7;
        } else {
            build.fill(u"map.placeholder"_qs, box, white(0.05), 7);
            if (input.isMapSnapshotLoading) {
                const qreal edge = BusyIndicator::edge;
                scene.busyIndicator = QRectF(box.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge));
            } else {
                build.symbol(u"map.symbol"_qs, u"map"_qs, box, 22, white(0.45));
            }
        }
        // Loading takes precedence over Available, and Available over Unavailable.
        const QString state = input.isMapSnapshotLoading ? translated("Loading")
                              : input.hasMapSnapshot     ? translated("Available")
                                                         : translated("Unavailable");
        scene.map = Described{box, mapAccessibleLabel(map->latitude, map->longitude, map->label), state};
        y = box.bottom();
    } else if (const auto *color = interpretation.kind.as<InterpretationKind::Color>()) {
        const QRectF box(left, next(), width, colorSwatchHeight);
        build.fill(u"swatch"_qs, box, QColor(color->red, color->green, color->blue, color->alpha), 7);
        build.stroke(u"swatch.border"_qs, box, white(0.16), 1, 7);
        scene.swatch = Described{box, translated("Color preview"),
                                 translated("Red %1, green %2, blue %3, alpha %4")
                                     .arg(color->red)
                                     .arg(color->green)
                                     .arg(color->blue)
                                     .arg(color->alpha)};
        y = box.bottom();
    }

    // The conversion strip.
    if (!values.isEmpty()) {
        // With five values and a limit of 2, two rows are built and the more button reads "+3 more
        // conversions…".
        const qsizetype shown = std::min<qsizetype>(scene.conversionRowLimit, values.size());
        const QFont labelFont = PanelTheme::caption2(PanelTheme::semibold);
        const QFont displayFont = PanelTheme::caption(QFont::Normal, true);
        qreal rowTop = next();
        for (qsizetype i = 0; i < shown; ++i) {
            const InterpretationValue &value = values.at(i);
            const bool selected = input.isFocused && input.focusedInterpretationValueIndex == i;
            // The label and display share the row width, minus the 6 inset on each side and the
            // two icon tiles with their 5 gaps.
            const qreal textWidth = std::max<qreal>(0, width - 2 * 6 - 2 * (5 + iconTile));
            const TextBlock label =
                TextBlock::oneLine(conversionLabelText(value.label), labelFont, textWidth, Qt::ElideRight);
            // A display with a newline may wrap to two lines. Any other display is one line,
            // elided at the right.
            const TextBlock display = value.display.contains(u'\n')
                                          ? TextBlock::layOut(value.display, displayFont, textWidth, 2)
                                          : TextBlock::oneLine(value.display, displayFont, textWidth, Qt::ElideRight);
            const qreal textHeight = label.height() + 1 + display.height();
            // The row is as tall as its text or an icon tile, whichever is taller, plus 3 above
            // and 3 below.
            const qreal rowHeight = std::max(textHeight, iconTile) + 2 * 3;
            const QRectF row(left, rowTop, width, rowHeight);
            const QString prefix = u"row."_qs + QString::number(i);
            QColor behind = selected ? PanelTheme::accent() : white(0.045);
            if (selected)
                behind.setAlphaF(0.3);
            build.fill(prefix, row, behind, 5);
            if (selected)
                build.stroke(prefix + u".border"_qs, row, PanelTheme::accent(), 1, 5);
            const qreal textTop = row.top() + (rowHeight - textHeight) / 2;
            build.text(prefix + u".label"_qs, QPointF(row.left() + 6, textTop), label, white(0.48));
            CardElement &shownDisplay = build.text(
                prefix + u".display"_qs, QPointF(row.left() + 6, textTop + label.height() + 1), display, white(0.92));
            shownDisplay.toolTip = boundedToolTip(value.display);

            // The paste icon sits 6 from the row's right edge, and the copy icon 5 to its left,
            // both vertically centred.
            const qreal iconTop = row.top() + (rowHeight - iconTile) / 2;
            const QRectF paste(row.right() - 6 - iconTile, iconTop, iconTile, iconTile);
            const QRectF copy(paste.left() - 5 - iconTile, iconTop, iconTile, iconTile);
            // conversionActionIcon buttons, named by their verb and the label as stored.
            const auto iconButton = [&](SectionControl::Action action, const QRectF &rect, const QString &symbol,
                                        const QString &verb) {
                SectionControl control;
                control.action = action;
                control.row = i;
                control.rect = rect;
                control.symbol = symbol;
                control.color = white(0.82);
                // Uses the label as stored, not the uppercased label shown in the row.
                control.toolTip = verb + value.label;
                control.accessibleName = control.toolTip;
                scene.controls.append(std::move(control));
            };
            // Copy is appended before paste. SectionPartAccessible lists a row's buttons in this
            // order.
            iconButton(SectionControl::Action::copyValue, copy, u"doc.on.doc"_qs, translated("Copy "));
            iconButton(SectionControl::Action::pasteValue, paste, u"arrow.right.doc.on.clipboard"_qs,
                       translated("Paste "));
            scene.rows.append(
                SectionValueRow{value, row, selected, translated("%1, %2").arg(value.label, value.display)});
            rowTop = row.bottom() + 4;
        }
        y = rowTop - 4;
        // The more button is as wide as its text plus 4 and an 8 symbol, capped at the section
        // width.
        if (scene.conversionRowLimit < values.size()) {
            const QFont font = PanelTheme::caption2(PanelTheme::medium);
            const QString text =
                translated("+%1 more conversions…").arg(qint64(values.size() - scene.conversionRowLimit));
            const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
            const QRectF rect(left, rowTop, std::min(width, textWidth + 4 + 8), lineHeight(font));
            {
                SectionControl control;
                control.action = SectionControl::Action::moreConversions;
                control.rect = rect;
                control.symbol = u"arrow.up.forward.app"_qs;
                control.text = text;
                control.font = font;
                control.color = white(0.62);
                control.toolTip = translated("Show all %1 conversion results").arg(qint64(values.size()));
                control.accessibleName = translated("Show all %1 conversion results").arg(qint64(values.size()));
                scene.controls.append(std::move(control));
            }
            y = rect.bottom();
        }
    }

    // The notice.
    if (interpretation.notice) {
        const QString &notice = *interpretation.notice;
        const QFont font = PanelTheme::caption2();
        const qreal height = lineHeight(font);
        const qreal top = next();
        // The symbol takes the first 10 of the line, and the text starts at 14.
        build.symbol(u"notice.symbol"_qs, noticeSymbol(notice), QRectF(left, top, 10, height), 10, white(0.54));
        CardElement &text =
            build.text(u"notice"_qs, QPointF(left + 14, top),
                       TextBlock::oneLine(notice, font, std::max<qreal>(0, width - 14), Qt::ElideRight), white(0.54));
        text.toolTip = boundedToolTip(notice);
        text.accessibleName = notice;
        y = top + height;
    }

    // The original item's row, at the bottom.
    {
        const QFont font = PanelTheme::caption2(PanelTheme::semibold);
        const QString title = translated("Paste original");
        // The button is the title width plus 5 on each side, and one line plus 3 above and below.
        const QSizeF button(QFontMetricsF(font).horizontalAdvance(title) + 2 * 5, lineHeight(font) + 2 * 3);
        const qreal height = std::max(button.height(), iconTile);
        // Pins the row to the bottom unless the content above pushes it lower. With y 120, spacing
        // 7, height 200, paddingY 10 and a row of 20, the top is max(127, 170) = 170.
        const qreal top = std::max(y + (first ? 0 : sizes.spacing), input.size.height() - sizes.paddingY - height);
        {
            SectionControl control;
            control.action = SectionControl::Action::pasteOriginal;
            control.rect = QRectF(QPointF(left, top + (height - button.height()) / 2), button);
            control.text = title;
            control.font = font;
            control.color = white();
            // Highlighted when the section is focused and focusedInterpretationValueIndex tests
            // false.
            control.highlighted = input.isFocused && !input.focusedInterpretationValueIndex;
            control.accessibleName = title;
            control.accessibleDescription = translated("Pastes the clipboard item, not a converted value");
            scene.controls.append(std::move(control));
        }
        {
            SectionControl control;
            control.action = SectionControl::Action::copyOriginal;
            // The copy icon is right-aligned to the content width and vertically centred in the
            // row.
            control.rect = QRectF(left + width - iconTile, top + (height - iconTile) / 2, iconTile, iconTile);
            control.symbol = u"doc.on.doc"_qs;
            control.color = white(0.82);
            control.toolTip = translated("Copy original");
            control.accessibleName = translated("Copy original");
            scene.controls.append(std::move(control));
        }
    }
    return scene;
}

// Returns the first element with the role, or null when none has it.
const CardElement *InterpretationSectionScene::find(QStringView role) const
{
    const auto found =
        std::find_if(elements.cbegin(), elements.cend(), [&](const CardElement &e) { return e.role == role; });
    return found == elements.cend() ? nullptr : &*found;
}

QString InterpretationSectionScene::toolTipAt(const QPointF &point) const
{
    // Controls are checked before elements, each list from last to first, so the one drawn on top
    // wins. A hit control returns its tooltip even when empty: "Paste original" has none, so the
    // tooltip is hidden over it.
    for (auto control = controls.crbegin(); control != controls.crend(); ++control) {
        if (control->rect.contains(point))
            return control->toolTip;
    }
    for (auto element = elements.crbegin(); element != elements.crend(); ++element) {
        if (!element->toolTip.isEmpty() && element->rect.contains(point))
            return element->toolTip;
    }
    return QString();
}

} // namespace quorin
