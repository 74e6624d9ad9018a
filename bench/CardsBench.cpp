// The panel's cards: painting 200 cards of mixed kinds (cold and warm),
// creating the 200 card widgets of a strip, painting an image card whose
// item holds a 20 MB PNG, through the thumbnail's one-row read, against one
// without it, painting interpreted cards (a colour, a map with its picture,
// and a colour whose copied text is 400,000 characters), and the
// conversion-details window from show to first paint. Offscreen.
#include "Core/ManualClock.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Cards/CardImageCache.h"
#include "PanelFeature/Cards/ClipCardView.h"
#include "PanelFeature/ConversionDetail/ConversionDetailWindow.h"
#include "PanelFeature/ConversionDetail/ConversionDetailWindowController.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace quorin {
namespace {

QByteArray png(QSize size, QColor color, bool noisy = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    if (noisy) {
        // Noise does not compress: a large file for a large picture.
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ClipboardItem item(ContentKind kind, int n)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000 - n * 600, Qt::UTC);
    std::optional<QString> text = QStringLiteral("Item %1: the quick brown fox jumps over the lazy dog, again.").arg(n);
    std::optional<QString> title;
    std::optional<QString> linkTitle;
    std::optional<QString> linkImageURL;
    switch (kind) {
    case ContentKind::link:
        text = QStringLiteral("http://localhost:9/page/%1").arg(n);
        title = QStringLiteral("localhost");
        linkTitle = QStringLiteral("A page about item %1").arg(n);
        linkImageURL = QStringLiteral("http://localhost:9/picture.png");
        break;
    case ContentKind::color:
        text = QStringLiteral("#%1").arg(n * 4001 % 0xFFFFFF, 6, 16, QLatin1Char('0'));
        break;
    case ContentKind::file:
        title = QStringLiteral("report-%1.pdf").arg(n);
        break;
    case ContentKind::image:
        text.reset();
        break;
    default:
        break;
    }
    return ClipboardItem(ID<ClipboardItem>(), QStringLiteral("hash%1").arg(n), kind, title, std::nullopt, std::nullopt,
                         linkTitle, std::nullopt, linkImageURL, std::nullopt, std::nullopt, text,
                         text ? text->size() : 0, 0, QStringLiteral("org.gnome.TextEditor"), at, at, 1);
}

// A strip's loaders answering at once, with pictures for images and links.
struct Strip {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::fromSecsSinceEpoch(1'700'000'000));
    std::unique_ptr<CardImageCache> images = std::make_unique<CardImageCache>([](PanelExecutors::Job job) { job(); });
    QByteArray thumbnail = png(QSize(480, 360), Qt::magenta);
    QByteArray favicon = png(QSize(32, 32), QColor(0xE8, 0x5D, 0x2A));
    QByteArray linkPicture = png(QSize(600, 300), QColor(70, 140, 90));
    QImage appIcon = [] {
        QImage icon(44, 44, QImage::Format_ARGB32_Premultiplied);
        icon.fill(QColor(0x35, 0x84, 0xE4));
        return icon;
    }();
    std::function<std::optional<QByteArray>(const ID<ClipboardItem> &)> thumbnailOf = [this](const auto &) {
        return std::optional(thumbnail);
    };

    std::shared_ptr<ClipCardEnvironment> environment()
    {
        auto environment = std::make_shared<ClipCardEnvironment>();
        environment->appIcon = [this](const std::optional<QString> &, double, double) {
            return std::optional(appIcon);
        };
        environment->favicon = [this](const QString &) { return std::optional(favicon); };
        environment->linkImage = [this](const QUrl &, const std::optional<QUrl> &) {
            return std::optional(linkPicture);
        };
        environment->thumbnail = [this](const ID<ClipboardItem> &id) { return thumbnailOf(id); };
        environment->clock = clock;
        environment->locale = QLocale(QLocale::English, QLocale::UnitedStates);
        environment->quickPasteModifier = [] { return QuickPasteModifier::command; };
        environment->network = [](PanelExecutors::Job job) { job(); };
        environment->images = images.get();
        return environment;
    }

    std::vector<std::unique_ptr<ClipCardView>> cards(int count)
    {
        const auto shared = environment();
        std::vector<std::unique_ptr<ClipCardView>> made;
        for (int i = 0; i < count; ++i) {
            const ContentKind kind = allContentKinds[size_t(i) % allContentKinds.size()];
            made.push_back(std::make_unique<ClipCardView>(shared, ClipCardInputs{.item = item(kind, i), .index = i}));
        }
        return made;
    }
};

void paintAll(std::vector<std::unique_ptr<ClipCardView>> &cards, QImage &target)
{
    QPainter painter(&target);
    for (const auto &card : cards)
        card->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
}

void BM_PaintCardsCold(benchmark::State &state)
{
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        QPixmapCache::clear();
        Strip strip;
        auto cards = strip.cards(200);
        state.ResumeTiming();
        paintAll(cards, target);
    }
    state.counters["ms/card"] =
        benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintCardsCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaintCardsWarm(benchmark::State &state)
{
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    Strip strip;
    auto cards = strip.cards(200);
    paintAll(cards, target); // loads, decodes and caches
    paintAll(cards, target);
    for (auto _ : state)
        paintAll(cards, target);
    state.counters["ms/card"] =
        benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintCardsWarm)->Unit(benchmark::kMillisecond);

void BM_CreateCardWidgets(benchmark::State &state)
{
    Strip strip;
    for (auto _ : state) {
        auto cards = strip.cards(200);
        benchmark::DoNotOptimize(cards.data());
        state.PauseTiming();
        cards.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateCardWidgets)->Unit(benchmark::kMillisecond);

// One image card painted with its thumbnail read from the history: the item
// holds a 20 MB PNG (range 1) or nothing else (range 0).
void BM_PaintImageCardFromHistory(benchmark::State &state)
{
    const std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    const ClipboardRepository repository = ClipboardRepository::live(database);
    const QByteArray large = state.range(0) ? png(QSize(2900, 2300), Qt::white, true) : QByteArray();
    QList<RawRepresentation> stored{
        {QString(PasteboardTypeID::png), state.range(0) ? large : png(QSize(8, 8), Qt::red)}};
    const ID<ClipboardItem> id =
        repository.upsertByHash(*classify(stored), std::nullopt, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    repository.storeImageThumbnail(id, png(QSize(480, 360), Qt::magenta));
    const ClipboardItem picture = *repository.item(id);

    Strip strip;
    strip.thumbnailOf = [&](const ID<ClipboardItem> &item) -> std::optional<QByteArray> {
        if (const auto row = repository.representation(item, QString(PasteboardTypeID::thumbnail)))
            return row->data;
        return std::nullopt;
    };
    ClipCardView card(strip.environment(), ClipCardInputs{.item = picture, .index = 0});
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        card.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    }
    state.counters["stored MB"] = double(large.size()) / 1e6;
}
BENCHMARK(BM_PaintImageCardFromHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

Interpretation colourReading()
{
    return Interpretation{QStringLiteral("color"),
                          1,
                          QStringLiteral("Red"),
                          InterpretationKind::color(255, 0, 0, 255),
                          {{QStringLiteral("Hex"), QStringLiteral("#FF0000")},
                           {QStringLiteral("RGB"), QStringLiteral("rgb(255, 0, 0)")},
                           {QStringLiteral("HSL"), QStringLiteral("hsl(0, 100%, 50%)")}},
                          std::nullopt};
}

// One interpreted card painted warm: a colour with a short text (0), a map
// with its picture (1), a colour whose copied text is 400,000 characters (2).
void BM_PaintInterpretedCard(benchmark::State &state)
{
    Strip strip;
    ClipboardItem copied = item(ContentKind::text, 1);
    ClipCardInputs inputs{.item = copied, .index = 0};
    switch (state.range(0)) {
    case 0:
        inputs.item.textContent = QStringLiteral("hsl(0, 100%, 50%)");
        inputs.interpretation = colourReading();
        break;
    case 1:
        inputs.item.textContent = QStringLiteral("52.52, 13.405");
        inputs.interpretation = Interpretation{QStringLiteral("coords"),
                                               1,
                                               QStringLiteral("52.52, 13.405"),
                                               InterpretationKind::map(52.52, 13.405, QStringLiteral("Berlin")),
                                               {{QStringLiteral("Decimal"), QStringLiteral("52.520000, 13.405000")}},
                                               std::nullopt};
        inputs.mapSnapshot = png(QSize(464, 180), QColor(0xA8, 0xC8, 0x8C));
        break;
    default:
        inputs.item.textContent = QStringLiteral("hsl(0, 100%, 50%) ").repeated(400'000 / 18 + 1).left(400'000);
        inputs.interpretation = colourReading();
        break;
    }
    inputs.focusedInterpretationValueIndex = 0;
    inputs.isFocused = true;
    ClipCardView card(strip.environment(), inputs);
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&target);
        card.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    };
    paint();
    paint();
    for (auto _ : state)
        paint();
}
BENCHMARK(BM_PaintInterpretedCard)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The details window shown for a colour (0) or for a synthetic reading of 200
// values (1), to the end of its first paint.
void BM_ConversionDetailsShowToPaint(benchmark::State &state)
{
    const ClipboardItem copied = item(ContentKind::text, 1);
    Interpretation reading = colourReading();
    if (state.range(0)) {
        reading.kind = InterpretationKind::plain();
        reading.values.clear();
        for (int i = 0; i < 200; ++i)
            reading.values.append({QStringLiteral("Value %1").arg(i), QStringLiteral("converted value %1").arg(i)});
    }
    const WindowSystemClient windowSystem{
        .isCompositingManagerRunning = [] { return false; },
        .keepOutOfTaskbars = [](quintptr) {},
        .watchFocus = [](quintptr, std::function<void(bool)>) { return Subscription(); }};
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<ConversionDetailWindowController>(windowSystem);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // What the panel's show sequence does, then the first paint.
        const ConversionDetailPresentation page = ConversionDetailPresentation::make(copied, reading);
        controller->detailModel().setPresentation(page);
        controller->detailModel().setSelectedValueIndex(0);
        controller->setTitle(page.title);
        controller->center(std::nullopt);
        controller->showWindow();
        QImage target(controller->window().size(), QImage::Format_ARGB32_Premultiplied);
        controller->window().render(&target);
        state.PauseTiming();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConversionDetailsShowToPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace quorin

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
