// Renders cards over the panel's backdrop into PNG files, for looking at:
// every kind in both layouts, focused and not, and the states a card can be
// in. As a test it passes when every image is written. With
// QUORIN_GALLERY_DIR set it writes there, with a contact sheet of them all.
#include "ContactSheet.h"
#include "Domain/Interpretation/Interpretation.h"
#include "PanelFeature/ConversionDetail/ConversionDetailModel.h"
#include "PanelFeature/ConversionDetail/ConversionDetailView.h"
#include "PanelFeature/Style/PanelMaterial.h"

#include "PanelFeature/Cards/CardFixture.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::CardItem;

// Space in logical pixels around each card, leaving the backdrop and shadow visible on every side.
constexpr int margin = 24;

// One image to render: its file name, the card's inputs and layout, and which of the loaders' byte
// sources exist for it; a thumbnail is given unless a shot turns it off.
struct Shot {
    QString name;
    ClipCardInputs inputs;
    PanelCardLayout layout = PanelCardLayout::standard;
    bool withFavicon = false;
    bool withLinkPicture = false;
    bool withThumbnail = true;
};

QImage render(testing::CardLoaders &loaders, const Shot &shot)
{
    // The loaders' bytes are set per shot before the card is built, so every shot sees only the
    // sources it asked for and nothing left from the shot before.
    loaders.faviconBytes =
        shot.withFavicon ? std::optional(testing::pngOf(QSize(32, 32), QColor(0xE8, 0x5D, 0x2A))) : std::nullopt;
    loaders.linkImageBytes =
        shot.withLinkPicture ? std::optional(testing::pngOf(QSize(600, 300), QColor(70, 140, 90))) : std::nullopt;
    loaders.thumbnailBytes =
        shot.withThumbnail ? std::optional(testing::pngOf(QSize(800, 600), Qt::magenta)) : std::nullopt;
    ClipCardView card(loaders.environment(shot.layout), shot.inputs);
    // The first paint starts the loads; the loaders answer at once.
    testing::painted(card);
    // Sent twice so events posted while the first batch is handled also reach the card before it
    // is drawn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();

    // Drawn at twice the logical size; a card of 300 by 200 gives a logical 348 by 248 with the
    // margins and an image of 696 by 496 pixels.
    const qreal ratio = 2;
    const QSize size = card.size() + QSize(2 * margin, 2 * margin);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Layered in order: the panel backdrop over the whole image, then the shadow at the margin
    // plus its offset, then the card, so the card sits on its shadow.
    PanelMaterial::paint(painter, QRectF(QPointF(0, 0), size), false, 0);
    painter.drawPixmap(QPointF(margin, margin) + ClipCardView::shadowOffset(),
                       ClipCardView::shadow(shot.layout, ratio));
    // DrawChildren without DrawWindowBackground, so the card's own window background does not
    // cover the backdrop painted underneath.
    card.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

std::vector<Shot> shots()
{
    // A fixed copy time; the items' ages are offsets from it, ranging from ninety seconds to four
    // hundred days.
    const QDateTime copied = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const std::vector<std::pair<QString, CardItem>> kinds{
        {u"text"_qs,
         {.kind = ContentKind::text,
          .textContent = u"The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs; "
                         "how vexingly quick daft zebras jump! Sphinx of black quartz, judge my vow."_qs,
          .characterCount = 160,
          .sourceBundleID = u"org.gnome.TextEditor"_qs,
          .lastCopiedAt = copied.addSecs(-90)}},
        {u"richText"_qs,
         {.kind = ContentKind::richText,
          .title = u"Notes"_qs,
          .textContent = u"Meeting notes\nAgenda: budget, hiring, roadmap"_qs,
          .characterCount = 44,
          .lastCopiedAt = copied.addSecs(-3 * 3600)}},
        {u"image"_qs, {.kind = ContentKind::image, .title = u"Screenshot"_qs, .lastCopiedAt = copied.addDays(-8)}},
        {u"link"_qs,
         {.kind = ContentKind::link,
          .title = u"localhost"_qs,
          .linkTitle = u"Quorin — a clipboard for the desktop"_qs,
          .linkDescription = u"Every copy in one place: text, links, images, files and colours, searchable and "
                             "ready to paste back."_qs,
          .textContent = u"http://localhost:9/page"_qs,
          .characterCount = 23,
          .lastCopiedAt = copied}},
        {u"file"_qs,
         {.kind = ContentKind::file,
          .title = u"quarterly-report-2026-final.pdf"_qs,
          .textContent = u"/home/user/quarterly-report-2026-final.pdf"_qs,
          .lastCopiedAt = copied.addDays(-400)}},
        {u"color"_qs,
         {.kind = ContentKind::color, .textContent = u"#FF8800"_qs, .characterCount = 7, .lastCopiedAt = copied}},
    };
    // The grid part: two layouts times six kinds times unfocused and focused gives 24 shots, named
    // like text-standard-focused.
    std::vector<Shot> list;
    for (const PanelCardLayout layout : {PanelCardLayout::standard, PanelCardLayout::expanded}) {
        const QString layoutName = layout == PanelCardLayout::standard ? u"standard"_qs : u"expanded"_qs;
        for (const auto &[name, item] : kinds) {
            for (const bool focused : {false, true}) {
                ClipCardInputs inputs = testing::cardInputs(item, 0);
                inputs.isFocused = focused;
                list.push_back({name + u'-' + layoutName + (focused ? u"-focused"_qs : u""_qs), inputs, layout});
            }
        }
    }
    // Adds a shot in the standard layout at list index 2 unless told otherwise and returns a
    // pointer to it for tweaks; the next push_back may move the vector, so each pointer is used
    // before the following add.
    const auto add = [&](const QString &name, CardItem item, qsizetype index = 2) {
        list.push_back({name, testing::cardInputs(item, index)});
        return &list.back();
    };
    add(u"snippet-name"_qs, {.name = u"Standard reply to a support request that goes on"_qs,
                             .textContent = u"Thanks for writing in! We are looking into it."_qs,
                             .characterCount = 46,
                             .sourceBundleID = u"org.gnome.TextEditor"_qs});
    add(u"no-app-icon"_qs, {.textContent = u"alpha"_qs, .characterCount = 5});
    // A colour-like text whose reading is still loading.
    add(u"loading"_qs, {.textContent = u"#336699"_qs, .characterCount = 7})->inputs.isInterpretationLoading = true;
    add(u"summary"_qs, {.summary = u"A pangram used to show fonts"_qs,
                        .textContent = u"The quick brown fox jumps over the lazy dog, again and again and again, "
                                       "until every letter of the alphabet has shown itself many times over."_qs,
                        .characterCount = 140});
    // An image card with no thumbnail bytes at all.
    add(u"thumbnail-missing"_qs, {.kind = ContentKind::image})->withThumbnail = false;
    add(u"color-not-a-color"_qs,
        {.kind = ContentKind::color, .textContent = u"hsl(0, 100%, 50%)"_qs, .characterCount = 17});
    // Index 9, the tenth card in the strip.
    add(u"tenth-card"_qs, {.textContent = u"no badge"_qs, .characterCount = 8}, 9);

    const CardItem link{.kind = ContentKind::link,
                        .title = u"localhost"_qs,
                        .linkTitle = u"Quorin — a clipboard for the desktop"_qs,
                        .linkDescription = u"Every copy in one place, searchable and ready to paste back."_qs,
                        .linkImageURL = u"http://localhost:9/picture.png"_qs,
                        .linkSiteName = u"Quorin"_qs,
                        .textContent = u"http://localhost:9/page"_qs,
                        .characterCount = 23};
    // For each favicon setting, three link cards: without a picture, with one, and with one while
    // in a pinboard, the only difference between stacked and overlay.
    for (const bool favicon : {false, true}) {
        const QString suffix = favicon ? u"-favicon"_qs : u""_qs;
        add(u"link-no-picture"_qs + suffix, link)->withFavicon = favicon;
        Shot *stacked = add(u"link-stacked"_qs + suffix, link);
        stacked->withFavicon = favicon;
        stacked->withLinkPicture = true;
        Shot *overlay = add(u"link-overlay"_qs + suffix, link);
        overlay->withFavicon = favicon;
        overlay->withLinkPicture = true;
        overlay->inputs.isInPinboard = true;
    }
    // Interpreted cards.
    const QByteArray mapPicture = testing::pngOf(QSize(464, 180), QColor(0xA8, 0xC8, 0x8C));
    // Builds a reading positionally, always with confidence 1 and with no notice unless one is
    // given.
    const auto reading = [](const QString &format, const QString &headline, InterpretationKind kind,
                            QList<InterpretationValue> values, std::optional<QString> notice = std::nullopt) {
        return Interpretation{format, 1, headline, std::move(kind), std::move(values), std::move(notice)};
    };
    const Interpretation colour = reading(
        u"color"_qs, u"Orange"_qs, InterpretationKind::color(255, 136, 0, 255),
        {{u"Hex"_qs, u"#FF8800"_qs}, {u"RGB"_qs, u"rgb(255, 136, 0)"_qs}, {u"HSL"_qs, u"hsl(32, 100%, 50%)"_qs}});
    const Interpretation berlin =
        reading(u"coords"_qs, u"52.52, 13.405"_qs, InterpretationKind::map(52.52, 13.405, u"Berlin"_qs),
                {{u"Decimal"_qs, u"52.520000, 13.405000"_qs}});
    // Interpreted cards sit at index 0 and their character count is taken from the text itself, so
    // the two always agree.
    const auto interpreted = [&](const QString &name, const QString &text, const Interpretation &interpretation) {
        Shot *shot = add(u"interpreted-"_qs + name, {.textContent = text, .characterCount = text.size()}, 0);
        shot->inputs.interpretation = interpretation;
        return shot;
    };
    interpreted(u"color"_qs, u"hsl(32, 100%, 50%)"_qs, colour);
    // The three map shots differ only in the snapshot: given bytes, none, and none while it is
    // still loading.
    interpreted(u"map-picture"_qs, u"52.52, 13.405"_qs, berlin)->inputs.mapSnapshot = mapPicture;
    interpreted(u"map-placeholder"_qs, u"52.52, 13.405"_qs, berlin);
    interpreted(u"map-loading"_qs, u"52.52, 13.405"_qs, berlin)->inputs.isMapSnapshotLoading = true;
    // The timestamp kind takes milliseconds, the same instant as the text's 1700000000 seconds.
    interpreted(u"timestamp"_qs, u"1700000000"_qs,
                reading(u"timestamp"_qs, u"14 Nov 2023, 22:13"_qs,
                        InterpretationKind::timestamp(1'700'000'000'000, u"2023-11-14T22:13:20Z"_qs, u"2 years ago"_qs),
                        {}));
    interpreted(u"key-value"_qs, u"width=1280;height=800;depth=24"_qs,
                reading(u"keyvalue"_qs, u"Three settings"_qs,
                        InterpretationKind::keyValue(
                            {{u"width"_qs, u"1280"_qs}, {u"height"_qs, u"800"_qs}, {u"colour-depth"_qs, u"24"_qs}}),
                        {}));
    interpreted(u"plain"_qs, u"100 USD"_qs,
                reading(u"currency"_qs, u"100 US dollars"_qs, InterpretationKind::plain(),
                        {{u"EUR"_qs, u"92.10 €"_qs}, {u"GBP"_qs, u"79.30 £"_qs}}));
    interpreted(u"notice"_qs, u"100 USD"_qs,
                reading(u"currency"_qs, u"100 US dollars"_qs, InterpretationKind::plain(), {{u"EUR"_qs, u"92.10 €"_qs}},
                        u"Offline rates from yesterday"_qs));
    // One focused card with its first value focused, next to one focused with no value index,
    // which stays on the original text.
    Shot *value = interpreted(u"focused-value"_qs, u"hsl(32, 100%, 50%)"_qs, colour);
    value->inputs.isFocused = true;
    value->inputs.focusedInterpretationValueIndex = 0;
    interpreted(u"focused-original"_qs, u"hsl(32, 100%, 50%)"_qs, colour)->inputs.isFocused = true;
    interpreted(u"color-expanded"_qs, u"hsl(32, 100%, 50%)"_qs, colour)->layout = PanelCardLayout::expanded;
    interpreted(u"map-expanded"_qs, u"52.52, 13.405"_qs, berlin)->layout = PanelCardLayout::expanded;
    // The last shot added is map-expanded, so it alone of the expanded pair gets the map picture.
    list.back().inputs.mapSnapshot = mapPicture;
    return list;
}

// The details window's pages: each kind, one without values, and loading.
std::vector<std::pair<QString, std::optional<ConversionDetailPresentation>>> detailPages()
{
    // One item for every page; only the interpretation changes from page to page.
    const ClipboardItem item = CardItem{.textContent = u"hsl(32, 100%, 50%)"_qs, .characterCount = 18}.make();
    const auto pageOf = [&](const QString &format, InterpretationKind kind, QList<InterpretationValue> values,
                            std::optional<QString> notice = std::nullopt) {
        return ConversionDetailPresentation::make(
            item, Interpretation{format, 1, u"Orange"_qs, std::move(kind), std::move(values), std::move(notice)});
    };
    const QList<InterpretationValue> colours{
        {u"Hex"_qs, u"#FF8800"_qs}, {u"RGB"_qs, u"rgb(255, 136, 0)"_qs}, {u"HSL"_qs, u"hsl(32, 100%, 50%)"_qs}};
    return {
        {u"color"_qs, pageOf(u"color"_qs, InterpretationKind::color(255, 136, 0, 255), colours)},
        {u"map"_qs, pageOf(u"coords"_qs, InterpretationKind::map(52.52, 13.405, u"Berlin"_qs),
                           {{u"Decimal"_qs, u"52.520000, 13.405000"_qs}})},
        {u"timestamp"_qs,
         pageOf(u"timestamp"_qs, InterpretationKind::timestamp(0, u"1970-01-01T00:00:00Z"_qs, u"long ago"_qs), {})},
        {u"key-value"_qs,
         pageOf(u"keyvalue"_qs,
                InterpretationKind::keyValue(
                    {{u"width"_qs, u"1280"_qs}, {u"height"_qs, u"800"_qs}, {u"plus-code"_qs, u"9F4MGCH7+2C"_qs}}),
                {})},
        {u"plain"_qs, pageOf(u"currency"_qs, InterpretationKind::plain(), {{u"EUR"_qs, u"92.10 €"_qs}},
                             u"Offline rates from yesterday"_qs)},
        {u"no-values"_qs, pageOf(u"currency"_qs, InterpretationKind::plain(), {})},
        {u"loading"_qs, std::nullopt},
    };
}

TEST(CardGallery, WritesEveryImage)
{
    QTemporaryDir temporary;
    // The temporary folder is removed when the test ends, so without the variable the images only
    // prove they can be written.
    const QString folder =
        qEnvironmentVariableIsSet("QUORIN_GALLERY_DIR") ? qEnvironmentVariable("QUORIN_GALLERY_DIR") : temporary.path();
    ASSERT_TRUE(QDir().mkpath(folder));
    testing::CardLoaders loaders;
    // Both executors run work as soon as it is queued, so the loads started during a card's first
    // paint finish inside render.
    loaders.network.runAtOnce = true;
    loaders.decoding.runAtOnce = true;
    QImage icon(44, 44, QImage::Format_ARGB32);
    icon.fill(QColor(0x35, 0x84, 0xE4));
    // An icon only for the bundle the text and snippet shots name; a card without a source bundle
    // has nothing to look up.
    loaders.appIcons[u"org.gnome.TextEditor"_qs] = icon;

    QList<std::pair<QString, QImage>> images;
    for (const Shot &shot : shots()) {
        SCOPED_TRACE(shot.name.toStdString());
        const QImage image = render(loaders, shot);
        const QString path = QDir(folder).filePath(shot.name + u".png"_qs);
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).size() > 0);
        images.append({shot.name, image});
    }
    // The conversion-details pages.
    for (const auto &[name, presentation] : detailPages()) {
        SCOPED_TRACE(name.toStdString());
        // A fresh model and view per page, so no selection or snapshot carries over from the
        // previous page.
        ConversionDetailModel model;
        ConversionDetailView view(&model);
        view.resize(560, 700);
        model.setPresentation(presentation);
        // A value is selected only when there is one; the no-values and loading pages stay without
        // a selection.
        if (presentation && !presentation->values.isEmpty())
            model.setSelectedValueIndex(0);
        // The map snapshot is set only for the map kind, with the same picture bytes the card
        // shots use.
        if (presentation && presentation->kind.as<InterpretationKind::Map>())
            model.setMapSnapshot(testing::pngOf(QSize(464, 180), QColor(0xA8, 0xC8, 0x8C)));
        view.show();
        // Lets the shown view lay out and paint before it is grabbed.
        QCoreApplication::processEvents();
        const QImage image = view.grab().toImage();
        const QString path = QDir(folder).filePath(u"details-"_qs + name + u".png"_qs);
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        images.append({u"details-"_qs + name, image});
    }
    // The contact sheet is only written to a folder that outlasts the test.
    if (!qEnvironmentVariableIsSet("QUORIN_GALLERY_DIR"))
        return;
    // A contact sheet at half the resolution, six to a row.
    ASSERT_TRUE(testing::contactSheet(images, 6, QSize(350, 350), QColor(30, 30, 30))
                    .save(QDir(folder).filePath(u"contact-sheet.png"_qs)));
}

} // namespace
} // namespace quorin
