/*
 * Lays a card out as a CardScene: fixed frame, header, content and footer rectangles taken from
 * CardMetrics, filled with positioned elements that CardPainter draws in list order. layOut builds
 * the header first. It then either reserves the content rectangle as the interpretation slot or
 * picks one preview by content kind; links further choose by whether picture data exists and
 * whether the card is in the pinboard. The footer comes last. Text is measured with TextBlock
 * before it is placed, so rows stack by adding measured heights to a running y. Role prefixes pick
 * each element's clip region at paint time.
 */
#include "PanelFeature/Cards/CardScene.h"

#include "PanelFeature/Cards/CardElementBuilder.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/HexColor.h"

#include <QCoreApplication>
#include <QFontMetricsF>

#include <cmath>

namespace quorin {

namespace {

using Kind = CardElement::Kind;
using PanelTheme::black;
using PanelTheme::white;

constexpr qreal stackSpacing = 8; // between the children of a row
constexpr qreal minimumSpacer = 4;
constexpr qreal contentPadding = 12;
constexpr qreal footerPadding = 10;

// Card texts are translated in the "ClipCardView" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("ClipCardView", text);
}

using SceneBuilder = CardElementBuilder;

// How many lines of `font` a region of `height` can show, and one more: an
// unlimited text is laid out only as far as it can be seen.
int visibleLines(const QFont &font, qreal height)
{
    // Example: a height of 56 with a line spacing of 15 gives ceil(3.73) + 1 = 5 lines.
    return int(std::ceil(height / QFontMetricsF(font).lineSpacing())) + 1;
}

// ---- header ----------------------------------------------------------------

void layOutHeader(SceneBuilder &build, const CardSceneInput &input, const CardMetrics &metrics, const QRectF &header)
{
    // The band takes the presentation's accent, or standard grey if that text is not a readable
    // colour.
    const QColor accent = colorFromHex(input.presentation.accentHex, PanelTheme::standardGrey());
    build.add(Kind::headerBand, u"header.band"_qs, header).color = accent;

    const qreal padding = metrics.headerPadding;
    // Out of the header's width, the text column loses the padding on both sides, the icon, two
    // stack spacings and the minimum spacer.
    const qreal textWidth = header.width() - 2 * padding - CardMetrics::iconEdge - 2 * stackSpacing - minimumSpacer;
    const QFont titleFont = PanelTheme::caption(PanelTheme::semibold);
    const QFont subtitleFont = PanelTheme::caption2();

    TextBlock first;
    TextBlock second;
    const CardPresentation &p = input.presentation;
    // A snippet shows its name as the title, with the source and age together on a single elided
    // subtitle line.
    if (p.snippetName) {
        first = TextBlock::oneLine(*p.snippetName, titleFont, textWidth, Qt::ElideRight);
        second = TextBlock::oneLine(tr("%1 · %2").arg(input.headerTitle, input.age), subtitleFont, textWidth,
                                    Qt::ElideRight);
    } else {
        // Not limited: what the band cannot hold is clipped at its edge.
        first = TextBlock::layOut(input.headerTitle, titleFont, textWidth, visibleLines(titleFont, header.height()),
                                  Qt::AlignLeft, false);
        // With an interpretation, the subtitle reads "From <kind label> · <age>"; otherwise it
        // shows the age alone.
        const QString from = input.hasInterpretation ? tr("From %1 · %2").arg(p.kindLabel, input.age) : input.age;
        second = TextBlock::layOut(from, subtitleFont, textWidth, visibleLines(subtitleFont, header.height()),
                                   Qt::AlignLeft, false);
    }
    // There is a 2-unit gap between title and subtitle. The row is at least as tall as the icon
    // and is centred vertically in the header.
    const qreal columnHeight = first.height() + 2 + second.height();
    const qreal rowHeight = std::max(columnHeight, CardMetrics::iconEdge);
    const qreal rowTop = header.top() + (header.height() - rowHeight) / 2;
    const qreal left = header.left() + padding;
    // The title height is read here because the TextBlock is moved into the builder on the next
    // line.
    const qreal firstHeight = first.height();
    build.text(u"header.title"_qs, QPointF(left, rowTop), std::move(first), white());
    build.text(u"header.subtitle"_qs, QPointF(left, rowTop + firstHeight + 2), std::move(second), white(0.8));

    const QRectF iconBox(header.right() - padding - CardMetrics::iconEdge, rowTop, CardMetrics::iconEdge,
                         CardMetrics::iconEdge);
    // Without an app icon, a dashed symbol is drawn 6 units smaller than the icon box.
    if (input.appIcon)
        build.picture(u"header.icon"_qs, iconBox, *input.appIcon, CardElement::Fit::stretch);
    else
        build.symbol(u"header.icon"_qs, u"app.dashed"_qs, iconBox, CardMetrics::iconEdge - 6, white(0.9));
}

// ---- shared rows -----------------------------------------------------------

struct SummaryVariant {
    qreal symbolPixels;
    QColor symbolColor;
    qreal frame;
    qreal textPixels;
};
// The card variant is used in text and link previews; the slightly smaller image variant sits in
// the overlay block on thumbnails.
const SummaryVariant cardSummary{10, white(0.75), 14, 12};
const SummaryVariant imageSummary{9, white(0.78), 12, 11};

// The "sparkles" symbol and the summary, full height; returns its height.
qreal summaryRow(SceneBuilder &build, const SummaryVariant &variant, const QString &summary, const QPointF &at,
                 qreal width, qreal visibleHeight)
{
    const QFont font = PanelTheme::font(variant.textPixels, PanelTheme::semibold);
    // The text starts after the symbol frame and a 6-unit gap. Its line count is not capped; the
    // region's clip hides whatever does not fit.
    TextBlock text = TextBlock::layOut(summary, font, width - variant.frame - 6, visibleLines(font, visibleHeight),
                                       Qt::AlignLeft, false);
    // The row is never shorter than the symbol frame.
    const qreal height = std::max(variant.frame, text.height());
    build.symbol(u"content.summary.symbol"_qs, u"sparkles"_qs, QRectF(at, QSizeF(variant.frame, variant.frame)),
                 variant.symbolPixels, variant.symbolColor);
    build.text(u"content.summary"_qs, at + QPointF(variant.frame + 6, 0), std::move(text), white()).toolTip = summary;
    return height;
}

// The "link" symbol and the address; returns its height.
qreal urlRow(SceneBuilder &build, const QString &address, const QPointF &at, qreal width, int maxLines,
             const QColor &color)
{
    const QFont font = PanelTheme::font(9.5, QFont::Normal, true);
    TextBlock text = TextBlock::layOut(address, font, width - 12, maxLines);
    build.symbol(u"content.url.symbol"_qs, u"link"_qs, QRectF(at + QPointF(0, 2), QSizeF(8, 8)), 8, color);
    CardElement &row = build.text(u"content.url"_qs, at + QPointF(12, 0), std::move(text), color);
    row.toolTip = address;
    // The row is at least 10 tall, so the 8-unit symbol placed 2 units down still fits.
    return std::max<qreal>(row.rect.height(), 10);
}

// ---- previews --------------------------------------------------------------

void textPreview(SceneBuilder &build, const CardPresentation &p, const QRectF &content)
{
    const QRectF inner = content.adjusted(contentPadding, contentPadding, -contentPadding, -contentPadding);
    qreal y = inner.top();
    if (p.summaryText) {
        // With a summary, the body moves down past the summary row, a spacing, a 1-unit divider
        // and another spacing.
        y += summaryRow(build, cardSummary, *p.summaryText, QPointF(inner.left(), y), inner.width(), inner.height());
        y += stackSpacing;
        build.fill(u"content.divider"_qs, QRectF(inner.left(), y, inner.width(), 1), white(0.08));
        y += 1 + stackSpacing;
    }
    const bool summarised = p.summaryText.has_value();
    // The body is limited to 3 lines and drawn dimmer under a summary, and gets 11 lines without
    // one.
    build.text(u"content.body"_qs, QPointF(inner.left(), y),
               TextBlock::layOut(p.bodyText, PanelTheme::font(12), inner.width(), summarised ? 3 : 11),
               white(summarised ? 0.68 : 0.9));
}

void imagePreview(SceneBuilder &build, const CardSceneInput &input, const QRectF &content)
{
    const QRectF area = content.adjusted(8, 8, -8, -8);
    if (input.thumbnail && !input.thumbnail->isNull()) {
        // The thumbnail is scaled to fit the area while keeping its aspect ratio, then centred in
        // it.
        const QSizeF fitted = QSizeF(input.thumbnail->deviceIndependentSize()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF placed(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        build.picture(u"content.thumbnail"_qs, placed, *input.thumbnail, CardElement::Fit::stretch);
    } else {
        // With no thumbnail, a photo symbol is drawn, inset 40 from each edge of the area and
        // sized to the smaller side.
        const QRectF box = area.adjusted(40, 40, -40, -40);
        build.symbol(u"content.placeholder"_qs, u"photo"_qs, box, std::min(box.width(), box.height()), white(0.4));
    }
    if (const std::optional<QString> &summary = input.presentation.summaryText) {
        const qreal width = content.width() - 20;
        const QFont font = PanelTheme::font(imageSummary.textPixels, PanelTheme::semibold);
        // The summary is measured here at the width that summaryRow will use inside the block, so
        // the block's height matches its text. The text width is the block width minus 16 of
        // padding, the symbol frame and a 6-unit gap.
        const qreal textWidth = width - 16 - imageSummary.frame - 6;
        const qreal textHeight =
            TextBlock::layOut(*summary, font, textWidth, visibleLines(font, content.height()), Qt::AlignLeft, false)
                .height();
        // Example: with a 12-unit frame and 14 units of text, the block is 28 tall, and its bottom
        // sits 8 above the content's bottom edge.
        const qreal height = std::max(imageSummary.frame, textHeight) + 14;
        const QRectF block(content.left() + 10, content.bottom() - 8 - height, width, height);
        build.fill(u"content.summary.block"_qs, block, black(0.68), 8);
        build.stroke(u"content.summary.border"_qs, block, white(0.12), 1, 8);
        // The row starts 8 in and 7 down from the block's corner, which leaves 7 units above and
        // below it inside the block.
        summaryRow(build, imageSummary, *summary, block.topLeft() + QPointF(8, 7), width - 16, content.height());
    }
}

void colorPreview(SceneBuilder &build, const CardPresentation &p, const QRectF &content)
{
    const QRectF inner = content.adjusted(contentPadding, contentPadding, -contentPadding, -contentPadding);
    // The hex text is measured first so the swatch can take all the height above it and a spacing.
    TextBlock text = TextBlock::oneLine(p.accentHex, PanelTheme::font(12, PanelTheme::medium, true), inner.width(),
                                        Qt::ElideRight, Qt::AlignHCenter);
    const qreal textHeight = text.height();
    const QRectF swatch(inner.left(), inner.top(), inner.width(), inner.height() - textHeight - stackSpacing);
    build.fill(u"content.swatch"_qs, swatch, colorFromHex(p.accentHex, PanelTheme::standardGrey()), 8);
    build.stroke(u"content.swatch.border"_qs, swatch, white(0.15), 1, 8);
    build.text(u"content.hex"_qs, QPointF(inner.left(), inner.bottom() - textHeight), std::move(text), white(0.9));
}

void filePreview(SceneBuilder &build, const CardSceneInput &input, const QRectF &content)
{
    const QRectF inner = content.adjusted(contentPadding, contentPadding, -contentPadding, -contentPadding);
    constexpr qreal symbolEdge = 44;
    // The caption is the item's title if it has one, otherwise the body text.
    const QString caption = input.itemTitle.value_or(input.presentation.bodyText);
    TextBlock text = TextBlock::layOut(caption, PanelTheme::font(12), inner.width(), 3, Qt::AlignHCenter);
    const qreal stackHeight = symbolEdge + 10 + text.height();
    // The symbol, a 10-unit gap and the caption are centred together vertically as one stack.
    const qreal top = inner.center().y() - stackHeight / 2;
    build.symbol(u"content.fileSymbol"_qs, u"doc.fill"_qs,
                 QRectF(inner.center().x() - symbolEdge / 2, top, symbolEdge, symbolEdge), symbolEdge, white(0.85));
    build.text(u"content.caption"_qs, QPointF(inner.left(), top + symbolEdge + 10), std::move(text), white(0.9));
}

// ---- the link preview ------------------------------------------------------

enum class ChipStyle { plain, capsule };

struct LinkTexts {
    QString siteName;
    QString title;
};

LinkTexts linkTexts(const CardPresentation &p)
{
    // An empty host counts as missing. Without a host, both the site name and the title fall back
    // to "Link".
    const QString host = p.host && !p.host->isEmpty() ? *p.host : QString();
    const QString fallback = host.isEmpty() ? tr("Link") : host;
    return {p.linkSiteName.value_or(fallback), p.linkTitle.value_or(fallback)};
}

// The site chip at `at`; returns its size.
QSizeF siteChip(SceneBuilder &build, const CardSceneInput &input, ChipStyle style, const QPointF &at, qreal available)
{
    const bool capsule = style == ChipStyle::capsule;
    const QFont font = PanelTheme::font(capsule ? 10 : 14, PanelTheme::semibold);
    const qreal inset = capsule ? 6 : 0;
    // The name's width is what remains after the insets, the 16-unit icon and the 6-unit gap.
    const qreal nameWidth = available - 2 * inset - 16 - 6;
    TextBlock name = TextBlock::oneLine(linkTexts(input.presentation).siteName, font, nameWidth, Qt::ElideRight);
    const qreal rowHeight = std::max<qreal>(16, name.height());
    // The chip's width uses the first laid-out line, so the chip hugs the elided name. A capsule
    // adds 4 units above and below the row.
    const QSizeF size(2 * inset + 16 + 6 + name.lines.front().rect.width(), rowHeight + (capsule ? 8 : 0));
    const QRectF chip(at, size);
    if (capsule) {
        // A radius of half the height makes the capsule fully rounded at its ends.
        const qreal radius = size.height() / 2;
        // The shadow is the chip shifted 1 unit down and added before the chip, so it paints
        // underneath.
        build.fill(u"content.chip.shadow"_qs, chip.translated(0, 1), black(0.45 * 0.6), radius);
        build.fill(u"content.chip"_qs, chip, black(0.84), radius);
        build.stroke(u"content.chip.border"_qs, chip, white(0.14), 0.5, radius);
    }
    const QPointF row = at + QPointF(inset, capsule ? 4 : 0);
    // The 16-unit icon is centred vertically in the row.
    const QRectF icon(row + QPointF(0, (rowHeight - 16) / 2), QSizeF(16, 16));
    if (input.favicon && !input.favicon->isNull())
        build.picture(u"content.favicon"_qs, icon, *input.favicon, CardElement::Fit::stretch);
    else
        build.symbol(u"content.favicon"_qs, u"globe"_qs, icon, 16, white(0.7));
    const qreal nameTop = row.y() + (rowHeight - name.height()) / 2;
    // The name starts 22 units into the row: 16 for the icon plus 6 of gap.
    build.text(u"content.siteName"_qs, QPointF(row.x() + 22, nameTop), std::move(name), white());
    return size;
}

void linkPicture(SceneBuilder &build, const CardSceneInput &input, const QRectF &rect, qreal opacity)
{
    // Without a readable picture, a faint fill takes the same rectangle so the layout does not
    // change.
    if (input.linkPicture && !input.linkPicture->isNull())
        build.picture(u"content.linkPicture"_qs, rect, *input.linkPicture, CardElement::Fit::fill, opacity);
    else
        build.fill(u"content.linkPicture"_qs, rect, white(0.04));
}

void linkWithoutPicture(SceneBuilder &build, const CardSceneInput &input, const QRectF &content)
{
    const CardPresentation &p = input.presentation;
    const QRectF inner = content.adjusted(contentPadding, contentPadding, -contentPadding, -contentPadding);
    qreal y = inner.top();
    // Rows stack downward: the plain chip, then a title of up to 3 lines, a description of up to
    // 4, the summary and the address. Each row adds its height plus 6.
    y += siteChip(build, input, ChipStyle::plain, QPointF(inner.left(), y), inner.width()).height() + 6;
    if (p.linkTitle) {
        CardElement &title = build.text(
            u"content.title"_qs, QPointF(inner.left(), y),
            TextBlock::layOut(*p.linkTitle, PanelTheme::font(13, PanelTheme::semibold), inner.width(), 3), white());
        y += title.rect.height() + 6;
    }
    if (p.linkDescription) {
        CardElement &description =
            build.text(u"content.description"_qs, QPointF(inner.left(), y),
                       TextBlock::layOut(*p.linkDescription, PanelTheme::font(11), inner.width(), 4), white(0.68));
        y += description.rect.height() + 6;
    }
    if (p.summaryText)
        y += summaryRow(build, cardSummary, *p.summaryText, QPointF(inner.left(), y), inner.width(), inner.bottom() - y)
             + 6;
    urlRow(build, p.bodyText, QPointF(inner.left(), y), inner.width(), 4, white(0.62));
}

void linkStacked(SceneBuilder &build, const CardSceneInput &input, const QRectF &content)
{
    const CardPresentation &p = input.presentation;
    const QRectF band(content.left(), content.top(), content.width(), CardMetrics::linkPictureHeight);
    linkPicture(build, input, band, 1);
    // The chip sits 8 from the band's left and bottom edges; measured first.
    const qreal chipTop =
        band.bottom() - 8
        - (std::max<qreal>(16, QFontMetricsF(PanelTheme::font(10, PanelTheme::semibold)).height()) + 8);
    siteChip(build, input, ChipStyle::capsule, QPointF(band.left() + 8, chipTop), band.width() - 16);

    const qreal left = content.left() + 10;
    const qreal width = content.width() - 20;
    qreal y = band.bottom() + 8;
    CardElement &title = build.text(
        u"content.title"_qs, QPointF(left, y),
        TextBlock::layOut(linkTexts(p).title, PanelTheme::font(13, PanelTheme::semibold), width, 2), white());
    y += title.rect.height() + 4;
    if (p.linkDescription) {
        CardElement &description =
            build.text(u"content.description"_qs, QPointF(left, y),
                       TextBlock::layOut(*p.linkDescription, PanelTheme::font(10.5), width, 1), white(0.64));
        y += description.rect.height() + 4;
    }
    urlRow(build, p.bodyText, QPointF(left, y), width, 4, white(0.46));
}

void linkOverlay(SceneBuilder &build, const CardSceneInput &input, const QRectF &content)
{
    const CardPresentation &p = input.presentation;
    // The picture is dimmed to 0.58 opacity and covered by a gradient that darkens downward, so
    // the text at the bottom stays readable.
    linkPicture(build, input, content, 0.58);
    CardElement &shade = build.add(Kind::gradient, u"content.gradient"_qs, content);
    shade.stops = {{0, black(0.12)}, {0.5, black(0.52)}, {1, black(0.94)}};

    // Bottom-aligned: measured, then placed from the bottom up.
    const qreal width = content.width() - 22;
    // Every row here is measured before anything is placed, because the stack is anchored to the
    // bottom edge.
    TextBlock title = TextBlock::layOut(linkTexts(p).title, PanelTheme::font(14, PanelTheme::bold), width, 2);
    std::optional<TextBlock> description;
    if (p.linkDescription)
        description = TextBlock::layOut(*p.linkDescription, PanelTheme::font(10.5), width, 2);
    const qreal chipHeight =
        std::max<qreal>(16, QFontMetricsF(PanelTheme::font(10, PanelTheme::semibold)).height()) + 8;
    // The address is measured with the same font, width and 2-line limit that urlRow uses further
    // down, so the stack's measured height matches what gets drawn.
    const qreal urlHeight = std::max<qreal>(
        10, TextBlock::layOut(p.bodyText, PanelTheme::font(9.5, QFont::Normal, true), width - 12, 2).height());
    // The total is chip, title, optional description and address, with 5 units between rows.
    // Starting y at bottom − 11 − total leaves the stack ending 11 above the content's bottom.
    const qreal total = chipHeight + 5 + title.height() + 5 + (description ? description->height() + 5 : 0) + urlHeight;
    const qreal left = content.left() + 11;
    qreal y = content.bottom() - 11 - total;
    siteChip(build, input, ChipStyle::capsule, QPointF(left, y), width);
    y += chipHeight + 5;
    const qreal titleHeight = title.height();
    build.text(u"content.title"_qs, QPointF(left, y), std::move(title), white());
    y += titleHeight + 5;
    if (description) {
        const qreal height = description->height();
        build.text(u"content.description"_qs, QPointF(left, y), std::move(*description), white(0.72));
        y += height + 5;
    }
    urlRow(build, p.bodyText, QPointF(left, y), width, 2, white(0.68));
}

// ---- footer ----------------------------------------------------------------

void layOutFooter(SceneBuilder &build, const CardSceneInput &input, const QRectF &footer)
{
    const CardPresentation &p = input.presentation;
    if (p.quickPasteBadge) {
        // The badge may take at most half the footer's width, elided beyond that.
        TextBlock text = TextBlock::oneLine(*p.quickPasteBadge, PanelTheme::caption(PanelTheme::semibold, true),
                                            footer.width() / 2, Qt::ElideRight);
        // The capsule adds 7 units on each side and 3 above and below the text. Its radius is half
        // its height.
        const QSizeF size(text.lines.front().rect.width() + 14, text.height() + 6);
        const QRectF capsule(QPointF(footer.left() + footerPadding, footer.center().y() - size.height() / 2), size);
        build.fill(u"footer.badge.capsule"_qs, capsule, white(0.12), size.height() / 2);
        CardElement &badge =
            build.text(u"footer.badge"_qs, capsule.topLeft() + QPointF(7, 3), std::move(text), white());
        // With an interpretation shown, the badge's accessible name says it pastes the original.
        badge.accessibleName =
            (input.hasInterpretation ? tr("Quick Paste original %1") : tr("Quick Paste %1")).arg(*p.quickPasteBadge);
    }
    if (p.characterCountText) {
        TextBlock text =
            TextBlock::oneLine(*p.characterCountText, PanelTheme::caption2(), footer.width() / 2, Qt::ElideRight);
        const qreal width = text.lines.front().rect.width();
        // The count is right-aligned against the footer's padding and centred vertically.
        const QPointF at(footer.right() - footerPadding - width, footer.center().y() - text.height() / 2);
        build.text(u"footer.count"_qs, at, std::move(text), white(0.55));
    }
}

} // namespace

CardMetrics CardMetrics::of(PanelCardLayout layout)
{
    // Expanded cards are 300x300 and compact cards 256x280; the other two values are 60 and 12 for
    // expanded, 56 and 10 for compact.
    return layout == PanelCardLayout::expanded ? CardMetrics{QSizeF(300, 300), 60, 12}
                                               : CardMetrics{QSizeF(256, 280), 56, 10};
}

int thumbnailPixelSize(PanelCardLayout layout, qreal devicePixelRatio)
{
    const CardMetrics metrics = CardMetrics::of(layout);
    // The size is the larger of frame width and content height, in device pixels, rounded up, so a
    // square thumbnail covers either dimension. A compact card at ratio 2 asks for at least 512.
    return qCeil(std::max(metrics.frame.width(), metrics.contentHeight()) * devicePixelRatio);
}

int linkPicturePixelSize(PanelCardLayout layout, bool overlay, qreal devicePixelRatio)
{
    const CardMetrics metrics = CardMetrics::of(layout);
    // The overlay picture covers the whole content area, while the stacked layout uses only the
    // band at the top.
    const qreal height = overlay ? metrics.contentHeight() : CardMetrics::linkPictureHeight;
    return qCeil(std::max(metrics.frame.width(), height) * devicePixelRatio);
}

int faviconPixelSize(qreal devicePixelRatio)
{
    // Example: ratio 1.5 gives 24 pixels.
    return qCeil(16 * devicePixelRatio);
}

CardScene CardScene::layOut(const CardSceneInput &input)
{
    const CardMetrics metrics = CardMetrics::of(input.layout);
    CardScene scene;
    // The regions stack from the origin: header, then content, then footer, all at full frame
    // width.
    scene.frame = QRectF(QPointF(0, 0), metrics.frame);
    scene.header = QRectF(0, 0, metrics.frame.width(), metrics.headerHeight);
    scene.content = QRectF(0, metrics.headerHeight, metrics.frame.width(), metrics.contentHeight());
    scene.footer = QRectF(0, scene.content.bottom(), metrics.frame.width(), CardMetrics::footerHeight);

    SceneBuilder build(scene.elements);
    layOutHeader(build, input, metrics, scene.header);
    // With an interpretation, no preview is built; the content rectangle is only recorded as the
    // slot for it.
    if (input.hasInterpretation) {
        scene.interpretationSlot = scene.content;
    } else {
        switch (input.kind) {
        case ContentKind::text:
        case ContentKind::richText:
            textPreview(build, input.presentation, scene.content);
            break;
        case ContentKind::image:
            imagePreview(build, input, scene.content);
            break;
        case ContentKind::link:
            if (!input.hasLinkImageData)
                linkWithoutPicture(build, input, scene.content);
            else if (input.isInPinboard)
                linkOverlay(build, input, scene.content);
            else
                linkStacked(build, input, scene.content);
            break;
        case ContentKind::file:
            filePreview(build, input, scene.content);
            break;
        case ContentKind::color:
            colorPreview(build, input.presentation, scene.content);
            break;
        }
    }
    if (input.isInterpretationLoading)
        scene.busyIndicator = QRectF(scene.content.right() - 8 - 16, scene.content.top() + 8, 16, 16);
    layOutFooter(build, input, scene.footer);
    return scene;
}

const CardElement *CardScene::find(QStringView role) const
{
    // Elements are searched in layout order, and the first with a matching role wins; if none
    // matches, the result is null.
    for (const CardElement &element : elements) {
        if (element.role == role)
            return &element;
    }
    return nullptr;
}

QString CardScene::toolTipAt(const QPointF &point) const
{
    // The search runs back to front, so the last-added element, which paints on top, wins where
    // tooltip elements overlap. Elements without a tooltip are skipped.
    for (auto element = elements.crbegin(); element != elements.crend(); ++element) {
        if (!element->toolTip.isEmpty() && element->rect.contains(point))
            return element->toolTip;
    }
    return QString();
}

} // namespace quorin
