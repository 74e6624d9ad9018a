/*
 * Exercises ClipCardView, the widget that paints a card from ClipCardInputs through an environment
 * taken from testing::CardLoaders, along with CardImageCache and TextBlock. The loaders hold
 * network and decode jobs until a test runs them and record every load call, so tests can finish
 * answers in a chosen order and check which one the view keeps. The fixture owns one CardLoaders;
 * card() builds a view from its environment and testing::painted forces a paint, which is when
 * requests go out. The tests cover link picture and favicon requests and stale answers, repainting
 * only on changed inputs, child widgets, accessibility names, values read again at each paint,
 * cache decode counts and budget, and bounded text layout.
 */
#include "PanelFeature/Cards/CardImageCache.h"
#include "PanelFeature/Cards/ClipCardView.h"
#include "PanelFeature/Cards/InterpretationSection.h"
#include "PanelFeature/Style/BusyIndicator.h"

#include "CardFixture.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QPointer>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::CardItem;

// linkImageURL makes a painted card ask for a picture besides the favicon, and the title serves as
// the host the favicon is asked for.
const CardItem linkItem{.kind = ContentKind::link,
                        .title = u"localhost"_qs,
                        .linkImageURL = u"http://localhost/a.png"_qs,
                        .textContent = u"http://localhost/page"_qs,
                        .characterCount = 21};

class CardView : public ::testing::Test {
protected:
    std::unique_ptr<ClipCardView> card(const ClipboardItem &item, qsizetype index = 0)
    {
        // Every view shares the fixture's loaders, so jobs and recorded calls of all views in a
        // test land in the same lists.
        return std::make_unique<ClipCardView>(loaders.environment(), testing::cardInputs(item, index));
    }

    // Views live in locals of the test body, so they are destroyed before this member and never
    // outlive their loaders.
    testing::CardLoaders loaders;
};

// A body that is not a URL queues just the favicon job; running it never reaches the link image
// loader, and the view keeps no picture data.
TEST_F(CardView, ABodyThatIsNoUrlNeverAsksForAPicture)
{
    CardItem notURL = linkItem;
    notURL.textContent = u"not a url at all"_qs;
    auto view = card(notURL);
    testing::painted(*view);
    EXPECT_TRUE(loaders.network.jobs.size() == 1) << "only the favicon";
    loaders.network.runAll();
    EXPECT_TRUE(loaders.linkImageCalls.isEmpty());
    EXPECT_FALSE(view->linkImageData());
}

TEST_F(CardView, ANewImageAddressLoadsAgainAndTheOlderAnswerIsDropped)
{
    // The first paint queues two jobs; new inputs with another image address queue a third on the
    // next paint.
    auto view = card(linkItem);
    loaders.linkImageBytes = "old picture";
    testing::painted(*view);
    ASSERT_EQ(loaders.network.jobs.size(), 2); // the picture and the favicon

    // Link metadata arrives with another image address.
    CardItem updated = linkItem;
    updated.linkImageURL = u"http://localhost/b.png"_qs;
    view->setInputs(testing::cardInputs(updated));
    testing::painted(*view);
    ASSERT_EQ(loaders.network.jobs.size(), 3);

    loaders.linkImageBytes = "new picture";
    // The newer answer is stored; the older one, run afterwards with other bytes, must not replace
    // it because its address is no longer the view's.
    loaders.network.runLast(); // the newer answer first
    EXPECT_EQ(view->linkImageData(), QByteArray("new picture"));
    loaders.linkImageBytes = "old picture";
    loaders.network.runAll(); // then the older one
    EXPECT_EQ(view->linkImageData(), QByteArray("new picture"));
    ASSERT_EQ(loaders.linkImageCalls.size(), 2);
    EXPECT_EQ(loaders.linkImageCalls.first().second, QUrl(u"http://localhost/b.png"_qs)) << "the newer ran first";
}

TEST_F(CardView, ACardGoneWhileItsAnswerIsHeldStoresNothing)
{
    // The view is destroyed while its jobs are held; the loader still runs once, but nothing is
    // written back and nothing crashes.
    auto view = card(linkItem);
    testing::painted(*view);
    view.reset();
    loaders.linkImageBytes = "picture";
    loaders.faviconBytes = "icon";
    loaders.network.runAll(); // no crash, nothing to store into
    EXPECT_EQ(loaders.linkImageCalls.size(), 1);
}

TEST_F(CardView, TheFaviconFollowsTheHostAndKeepsTheOldIconMeanwhile)
{
    // Without a title there is no host, so no favicon call is made.
    CardItem hostless = linkItem;
    hostless.title = std::nullopt;
    auto view = card(hostless);
    testing::painted(*view);
    loaders.network.runAll();
    EXPECT_TRUE(loaders.faviconCalls.isEmpty()) << "no host: no call";

    loaders.faviconBytes = "first icon";
    view->setInputs(testing::cardInputs(linkItem));
    testing::painted(*view);
    loaders.network.runAll();
    EXPECT_EQ(loaders.faviconCalls, QStringList{u"localhost"_qs});
    EXPECT_EQ(view->faviconData(), QByteArray("first icon"));

    CardItem moved = linkItem;
    moved.title = u"127.0.0.1"_qs;
    // A new host starts a new load but keeps showing the previous icon data until the answer
    // arrives.
    view->setInputs(testing::cardInputs(moved));
    testing::painted(*view);
    EXPECT_EQ(view->faviconData(), QByteArray("first icon")) << "the old icon stays while the new one loads";
    loaders.faviconBytes = "second icon";
    loaders.network.runAll();
    EXPECT_EQ(loaders.faviconCalls.last(), u"127.0.0.1"_qs);
    EXPECT_EQ(view->faviconData(), QByteArray("second icon"));
}

TEST_F(CardView, TheStatesSurviveAndEqualInputsDoNotRepaint)
{
    // A shown view's paint count is read after processEvents so queued updates have already run.
    loaders.linkImageBytes = "picture";
    auto view = card(linkItem);
    view->show();
    testing::painted(*view);
    loaders.network.runAll();
    EXPECT_EQ(view->linkImageData(), QByteArray("picture"));
    QCoreApplication::processEvents();

    const int paints = view->paintCount();
    // Inputs equal in value but with new action callbacks must not trigger a repaint, while a
    // focus change must.
    view->setInputs(testing::cardInputs(linkItem)); // equal values, new actions
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paintCount(), paints);
    EXPECT_EQ(view->linkImageData(), QByteArray("picture"));
    ClipCardInputs focused = testing::cardInputs(linkItem);
    focused.isFocused = true;
    view->setInputs(focused);
    QCoreApplication::processEvents();
    EXPECT_GT(view->paintCount(), paints);
}

TEST_F(CardView, ChildWidgetsOnlyForTheBusyIndicatorAndTheInterpretation)
{
    // A card normally has no child widgets and never takes focus.
    auto view = card(CardItem{.textContent = u"#FF8800"_qs, .characterCount = 7});
    view->show();
    EXPECT_TRUE(view->findChildren<QWidget *>().isEmpty());
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);

    ClipCardInputs loading = testing::cardInputs(CardItem{.textContent = u"#FF8800"_qs});
    loading.isInterpretationLoading = true;
    view->setInputs(loading);
    // Loading creates the busy indicator as the only child, placed at the scene's rectangle (232,
    // 64, 16, 16) and turning.
    EXPECT_EQ(view->findChildren<QWidget *>(), QList<QWidget *>{view->busyIndicator()});
    EXPECT_TRUE(view->busyIndicator()->isVisible());
    EXPECT_TRUE(view->busyIndicator()->isTurning());
    EXPECT_EQ(view->busyIndicator()->geometry(), QRect(256 - 8 - 16, 56 + 8, 16, 16));

    loading.isInterpretationLoading = false;
    Interpretation colour;
    colour.sourceFormat = u"color"_qs;
    colour.headline = u"Orange"_qs;
    loading.interpretation = colour;
    // When loading ends the indicator is hidden and stopped, and the interpretation section covers
    // the content rectangle (0, 56, 256, 190).
    view->setInputs(loading);
    EXPECT_FALSE(view->busyIndicator()->isVisible());
    EXPECT_FALSE(view->busyIndicator()->isTurning());
    ASSERT_TRUE(view->interpretationSection());
    EXPECT_EQ(view->interpretationSection()->scene().find(u"headline")->text.lines.front().text, u"Orange"_qs);
    EXPECT_EQ(view->interpretationSection()->geometry(), QRect(0, 56, 256, 190));
}

TEST_F(CardView, AssistiveTechnologyHearsTheTextsBadgeAndBusyIndicator)
{
    ClipCardInputs inputs = testing::cardInputs(CardItem{.textContent = u"alpha"_qs, .characterCount = 5});
    inputs.isInterpretationLoading = true;
    auto view = std::make_unique<ClipCardView>(loaders.environment(), inputs);
    view->show();
    testing::painted(*view);
    // The lambda queries the card's interface afresh on each call, so it reads the children as
    // they are after setInputs.
    const auto names = [&] {
        QStringList list;
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(view.get());
        for (int i = 0; i < card->childCount(); ++i)
            list.append(card->child(i)->text(QAccessible::Name));
        return list;
    };
    // Names come in painted order: header title, age, body, badge, count, then the busy
    // indicator's label.
    EXPECT_EQ(names(), (QStringList{u"Text"_qs, u"1 hour ago"_qs, u"alpha"_qs, u"Quick Paste Ctrl+1"_qs,
                                    u"5 characters"_qs, u"Analyzing clipboard text"_qs}));

    Interpretation colour;
    colour.sourceFormat = u"color"_qs;
    colour.headline = u"Orange"_qs;
    inputs.isInterpretationLoading = false;
    inputs.interpretation = colour;
    view->setInputs(inputs);
    testing::painted(*view);
    // With an interpretation the badge's name gains "original" and the loading label disappears.
    EXPECT_TRUE(names().contains(u"Quick Paste original Ctrl+1"_qs));
    EXPECT_FALSE(names().contains(u"Analyzing clipboard text"_qs));
}

TEST_F(CardView, TheBadgeReadsTheModifierAtEachPaint)
{
    auto view = card(CardItem{.textContent = u"alpha"_qs});
    testing::painted(*view);
    EXPECT_EQ(view->paintedScene().find(u"footer.badge")->text.lines.front().text, u"Ctrl+1"_qs);
    // The modifier is read from the loaders at paint time, so no setInputs is needed for the badge
    // to change.
    loaders.modifier = QuickPasteModifier::option;
    testing::painted(*view);
    EXPECT_EQ(view->paintedScene().find(u"footer.badge")->text.lines.front().text, u"Alt+1"_qs);
}

TEST_F(CardView, TheAgeIsReadFromTheClockAtEachPaint)
{
    const QDateTime copied = loaders.clock->now();
    auto view = card(CardItem{.textContent = u"alpha"_qs, .lastCopiedAt = copied});
    testing::painted(*view);
    EXPECT_EQ(view->paintedScene().find(u"header.subtitle")->text.lines.front().text, u"Just now"_qs);
    // 90 seconds on the clock turn "Just now" into "1 minute ago" on the next paint.
    loaders.clock->advance(std::chrono::seconds(90));
    testing::painted(*view);
    EXPECT_EQ(view->paintedScene().find(u"header.subtitle")->text.lines.front().text, u"1 minute ago"_qs);
}

TEST_F(CardView, ThumbnailsAreAskedForAtEachPaintAndNonImagesShowThePhoto)
{
    // The thumbnail loader is called at every paint, three here; bytes that don't decode keep the
    // placeholder.
    auto view = card(CardItem{.kind = ContentKind::image});
    testing::painted(*view);
    EXPECT_TRUE(view->paintedScene().has(u"content.placeholder"));
    loaders.thumbnailBytes = "not an image";
    testing::painted(*view);
    EXPECT_TRUE(view->paintedScene().has(u"content.placeholder"));
    loaders.thumbnailBytes = testing::pngOf(QSize(40, 30), Qt::magenta);
    testing::painted(*view);
    EXPECT_TRUE(view->paintedScene().has(u"content.thumbnail"));
    EXPECT_EQ(loaders.thumbnailCalls, 3);
}

TEST(CardImageCacheTest, TheSameBytesAreDecodedOnceAndTheBudgetDropsTheOldest)
{
    testing::HeldJobs jobs;
    const QByteArray red = testing::pngOf(QSize(100, 100), Qt::red);
    const QByteArray blue = testing::pngOf(QSize(100, 100), Qt::blue);
    // Room for one 100 × 100 picture of 4 bytes a pixel.
    CardImageCache cache(jobs.executor(), 50'000);
    ASSERT_TRUE(cache.image(red, 200));
    // Equal bytes in another array are a cache hit, so the decode count stays at 1.
    ASSERT_TRUE(cache.image(QByteArray(red), 200)) << "equal bytes from elsewhere";
    EXPECT_EQ(cache.decodeCount(), 1);
    EXPECT_FALSE(cache.image("not an image", 200));
    EXPECT_FALSE(cache.image("not an image", 200));
    EXPECT_EQ(cache.decodeCount(), 2) << "a failure is remembered";

    // Decoding blue pushes red out, so asking for red again decodes it a fourth time.
    ASSERT_TRUE(cache.image(blue, 200));
    EXPECT_EQ(cache.decodeCount(), 3);
    ASSERT_TRUE(cache.image(red, 200));
    EXPECT_EQ(cache.decodeCount(), 4) << "red went out when blue came in";
    EXPECT_LE(cache.totalCost(), 50'000);

    // In the background: nothing until the decode ran, once.
    EXPECT_FALSE(cache.imageInBackground(blue, 64));
    EXPECT_FALSE(cache.imageInBackground(blue, 64));
    EXPECT_EQ(jobs.jobs.size(), 1);
    jobs.runAll();
    // The outer optional tells the decode finished, the inner value that it succeeded; the
    // 100-square picture comes back at the asked 64 × 64.
    const auto decoded = cache.imageInBackground(blue, 64);
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_EQ((*decoded)->size(), QSize(64, 64));
}

TEST(CardImageCacheTest, TwoCardsDrawingOneThumbnailDecodeItOnce)
{
    testing::CardLoaders loaders;
    loaders.thumbnailBytes = testing::pngOf(QSize(300, 200), Qt::magenta);
    const auto environment = loaders.environment();
    // Both views take the same environment and so one cache, which is why three paints across two
    // cards decode once.
    ClipCardView first(environment, testing::cardInputs(CardItem{.kind = ContentKind::image}, 0));
    ClipCardView second(environment, testing::cardInputs(CardItem{.kind = ContentKind::image}, 1));
    testing::painted(first);
    testing::painted(second);
    testing::painted(first);
    EXPECT_EQ(loaders.images->decodeCount(), 1);
}

TEST(TextBlockTest, LimitsWrapsAndElidesWithinBoundedWork)
{
    const QFont font = QFont(QStringLiteral("DejaVu Sans"), 10);
    const QString word = QString(u'x').repeated(400);
    // A 400-character word in 100 wide and a limit of 3 is broken inside the word and ends elided.
    const TextBlock wrapped = TextBlock::layOut(word, font, 100, 3);
    EXPECT_EQ(wrapped.lines.size(), 3) << "a word too long for a line wraps anywhere";
    EXPECT_TRUE(wrapped.lines.back().text.endsWith(u'…'));

    // A limit of 0 lays out every line with no eliding.
    const TextBlock full = TextBlock::layOut(u"one two three four five six"_qs, font, 40, 0);
    EXPECT_GT(full.lines.size(), 3);
    EXPECT_FALSE(full.elided);

    const QString huge = QString(u"abc "_qs).repeated(69'000); // 276,000 characters
    // 276,000 characters still give one middle-elided line, and layOut with a limit of 2 gives two
    // lines.
    const TextBlock middle = TextBlock::oneLine(huge, font, 200, Qt::ElideMiddle);
    ASSERT_EQ(middle.lines.size(), 1);
    EXPECT_TRUE(middle.lines.front().text.contains(u'…'));
    EXPECT_TRUE(middle.elided);
    EXPECT_EQ(TextBlock::layOut(huge, font, 200, 2).lines.size(), 2);

    // boundedToolTip cuts to 2000 characters plus "…", 2001 in all; short text comes back
    // unchanged.
    EXPECT_EQ(boundedToolTip(huge).size(), 2001);
    EXPECT_TRUE(boundedToolTip(huge).endsWith(u'…'));
    EXPECT_EQ(boundedToolTip(u"short"_qs), u"short"_qs);
}

} // namespace
} // namespace quorin
