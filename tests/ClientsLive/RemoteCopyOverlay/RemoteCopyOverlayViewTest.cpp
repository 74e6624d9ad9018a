/*
 * Tests RemoteCopyOverlayView's gestures, hover reports, link lookups and height by sending
 * synthetic mouse and enter/leave events straight to widgets that are never shown. Actions come
 * from CardServices, so clicks and throws appear as lines in the card record, and the fixture's
 * callbacks collect drags and hover changes. Link lookups run on the fixture's own QThreadPool
 * through a fake LinkMetadataClient whose calls are logged under a mutex. waitFor keeps processing
 * events until a condition holds, which is needed for lookups and animations that finish later.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayView.h"

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QSemaphore>
#include <QThreadPool>

#include <mutex>

namespace quorin {
namespace {

using namespace testing;

// Processes events in slices of up to 5 ms for at most 30 s and returns false on timeout, so the
// calling assertion fails instead of hanging.
bool waitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The calls the link lookups made, from the pool's threads.
struct Lookups {
    // Guards the call lists, which are appended from pool threads.
    std::mutex mutex;
    QList<QUrl> metadataCalls;
    QList<std::pair<QUrl, std::optional<QUrl>>> imageCalls;
    std::optional<LinkMetadata> metadata;
    std::optional<QByteArray> image;
    QSemaphore *gate = nullptr; // when set, the metadata lookup waits for it

    LinkMetadataClient client()
    {
        return LinkMetadataClient{
            .metadata =
                [this](const QUrl &url) {
                    // The gate is taken before the lock, so a lookup blocked on the gate never
                    // holds the mutex.
                    if (gate)
                        gate->acquire();
                    const std::lock_guard lock(mutex);
                    metadataCalls.append(url);
                    return metadata;
                },
            .image =
                [this](const QUrl &url, const std::optional<QUrl> &imageURL) {
                    const std::lock_guard lock(mutex);
                    imageCalls.append({url, imageURL});
                    return image;
                },
        };
    }
};

class ViewTest : public ::testing::Test {
protected:
    std::unique_ptr<RemoteCopyOverlayView> makeView(const RemoteCopyOverlayRequest &request)
    {
        // The drag callback keeps only the MIME formats, because the data object is destroyed when
        // the callback returns.
        auto view = std::make_unique<RemoteCopyOverlayView>(RemoteCopyOverlayView::Inputs{
            .request = request,
            .sourceLabel = QStringLiteral("From another device"),
            .actions = card.actions(request),
            .linkMetadata = lookups.client(),
            .lookupPool = &pool,
            .onHoverChanged = [this](bool inside) { hovers.append(inside); },
            .startDrag = [this](std::unique_ptr<QMimeData> data) { drags.append(data->formats()); },
        });
        // Sized as a card at the fixed width, so positions such as (200, 40) fall inside the
        // widget.
        view->resize(RemoteCopyOverlayView::cardWidth, view->heightForWidth(RemoteCopyOverlayView::cardWidth));
        return view;
    }

    // A left-button event at `position` with the given timestamp.
    static void mouse(QWidget &view, QEvent::Type type, QPointF position, quint64 milliseconds)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, view.mapToGlobal(position), button, held, Qt::NoModifier);
        event.setTimestamp(milliseconds);
        QApplication::sendEvent(&view, &event);
    }

    // Lets every queued lookup finish while Lookups and the rest of the fixture still exist.
    ~ViewTest() override { pool.waitForDone(); }

    CardServices card;
    Lookups lookups;
    QThreadPool pool;
    QList<bool> hovers;
    QList<QStringList> drags;
};

TEST_F(ViewTest, TheContentFollowsMostlyHorizontalDrags)
{
    auto view = makeView(textRequest(QStringLiteral("Hello")));
    // (30, 40) is no throw: 30 is not more than 1.1 × 40. Past the drag
    // distance it starts a drag-and-drop instead.
    mouse(*view, QEvent::MouseButtonPress, {100, 40}, 0);
    // The first move is mostly vertical, so the content stays at 0 and, being past the drag
    // distance, the move starts one drag-and-drop.
    mouse(*view, QEvent::MouseMove, {130, 80}, 50);
    EXPECT_EQ(view->horizontalDragOffset(), 0);
    EXPECT_EQ(drags.size(), 1);
    mouse(*view, QEvent::MouseButtonRelease, {130, 80}, 60);

    // (50, 10) is: the content follows, and drops back to 0 while the drag
    // is mostly vertical.
    mouse(*view, QEvent::MouseButtonPress, {100, 40}, 1000);
    mouse(*view, QEvent::MouseMove, {150, 50}, 1050);
    // Relative to the press, (50, 10) gives an offset of 50. Then (30, 40) drops it to 0, and
    // (-60, 10) gives -60.
    EXPECT_EQ(view->horizontalDragOffset(), 50);
    mouse(*view, QEvent::MouseMove, {130, 80}, 1100);
    EXPECT_EQ(view->horizontalDragOffset(), 0);
    mouse(*view, QEvent::MouseMove, {40, 50}, 1150);
    EXPECT_EQ(view->horizontalDragOffset(), -60);
    // A mostly vertical move later in a horizontal gesture starts no drag-and-drop.
    EXPECT_EQ(drags.size(), 1);
}

TEST_F(ViewTest, AFastFlickThrowsAndASlowReleaseSpringsBack)
{
    auto view = makeView(textRequest(QStringLiteral("Hello")));
    // 50 px to the left in 30 ms: the predicted end, 0.2 s further at that
    // speed, is past the flick threshold.
    mouse(*view, QEvent::MouseButtonPress, {200, 40}, 1000);
    // Three moves of 15 px every 8 ms, then 5 px in 6 ms: only 50 px are travelled, but the
    // release speed projects much further.
    mouse(*view, QEvent::MouseMove, {185, 40}, 1008);
    mouse(*view, QEvent::MouseMove, {170, 40}, 1016);
    mouse(*view, QEvent::MouseMove, {155, 41}, 1024);
    mouse(*view, QEvent::MouseButtonRelease, {150, 41}, 1030);
    // The card is thrown at once, while the content is still on its way.
    EXPECT_EQ(card.record().events, QStringList{QStringLiteral("throw left")});
    EXPECT_GT(view->horizontalDragOffset(), -380);
    // The content then settles at -380.
    EXPECT_TRUE(waitFor([&] { return view->horizontalDragOffset() == -380; }));

    // 60 px, then a rest before the release: too short to throw, no speed.
    auto resting = makeView(textRequest(QStringLiteral("Hello")));
    mouse(*resting, QEvent::MouseButtonPress, {100, 40}, 0);
    mouse(*resting, QEvent::MouseMove, {120, 40}, 100);
    mouse(*resting, QEvent::MouseMove, {140, 40}, 200);
    mouse(*resting, QEvent::MouseMove, {160, 40}, 300);
    mouse(*resting, QEvent::MouseButtonRelease, {160, 40}, 800);
    // Released 500 ms after the last move, so no speed remains, and 60 px is too short, so the
    // content springs back to 0.
    EXPECT_EQ(resting->horizontalDragOffset(), 60);
    EXPECT_TRUE(waitFor([&] { return resting->horizontalDragOffset() == 0; }));
    // The spring-back logs nothing new.
    EXPECT_EQ(card.record().events, QStringList{QStringLiteral("throw left")});

    // 70 px slowly is a throw by distance.
    auto far = makeView(textRequest(QStringLiteral("Hello")));
    mouse(*far, QEvent::MouseButtonPress, {100, 40}, 0);
    mouse(*far, QEvent::MouseMove, {170, 45}, 500);
    mouse(*far, QEvent::MouseButtonRelease, {170, 45}, 1000);
    // 70 px to the right is a throw by distance alone and is logged as a right throw.
    EXPECT_EQ(card.record().events, (QStringList{QStringLiteral("throw left"), QStringLiteral("throw right")}));
}

TEST_F(ViewTest, AClickRunsThePrimaryActionOnlyWhereThereIsOne)
{
    auto text = makeView(textRequest(QStringLiteral("https://example.com/")));
    mouse(*text, QEvent::MouseButtonPress, {100, 40}, 0);
    // A 2 px, 80 ms press and release is a click, but a text card has no primary action even when
    // its text is an address, so nothing is logged.
    mouse(*text, QEvent::MouseButtonRelease, {102, 41}, 80);
    EXPECT_TRUE(card.record().events.isEmpty());

    auto link = makeView(linkRequest(QStringLiteral("https://example.com/")));
    mouse(*link, QEvent::MouseButtonPress, {100, 40}, 0);
    mouse(*link, QEvent::MouseButtonRelease, {100, 40}, 80);
    // A click on a link opens the address and then closes the card, in that order.
    EXPECT_EQ(card.record().events,
              (QStringList{QStringLiteral("open https://example.com/"), QStringLiteral("close")}));

    // Enter and leave each report their hover state once, in order.
    QEnterEvent entered({10, 10}, {10, 10}, {10, 10});
    QApplication::sendEvent(link.get(), &entered);
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(link.get(), &left);
    EXPECT_EQ(hovers, (QList<bool>{true, false}));
}

TEST_F(ViewTest, LinkLookupsAskOnlyWhatTheRequestLacks)
{
    const QUrl page(QStringLiteral("https://example.com/page"));

    // A blank address makes no lookup.
    auto blank = linkRequest(QStringLiteral(" \n "));
    EXPECT_TRUE(makeView(blank)->lookupsFinished());

    // The request's metadata is used as it is; the image is still asked for,
    // with its address.
    auto known = linkRequest(page.toString());
    known.linkMetadata = LinkMetadata{QStringLiteral("Known"), std::nullopt,
                                      QStringLiteral("https://example.com/picture.png"), std::nullopt};
    // A 200 × 100 PNG lets the test check that the fetched image is decoded at its real size.
    lookups.image = pngBytes(QSize(200, 100));
    auto view = makeView(known);
    ASSERT_TRUE(waitFor([&] { return view->lookupsFinished(); }));
    EXPECT_TRUE(lookups.metadataCalls.isEmpty());
    ASSERT_EQ(lookups.imageCalls.size(), 1);
    EXPECT_EQ(lookups.imageCalls[0].first, page);
    EXPECT_EQ(lookups.imageCalls[0].second, QUrl(QStringLiteral("https://example.com/picture.png")));
    // The request's metadata comes back unchanged as the resolved metadata.
    EXPECT_EQ(view->resolvedLinkMetadata(), known.linkMetadata);
    EXPECT_EQ(view->linkImage().size(), QSize(200, 100));

    // Without metadata it is looked up; an image address that does not parse
    // is passed as none, and bytes that are no image give the placeholder.
    lookups.metadata =
        LinkMetadata{QStringLiteral("Found"), std::nullopt, QStringLiteral("http://exa mple.com/x"), std::nullopt};
    lookups.image = QByteArray("not a picture");
    auto looked = makeView(linkRequest(page.toString()));
    ASSERT_TRUE(waitFor([&] { return looked->lookupsFinished(); }));
    EXPECT_EQ(lookups.metadataCalls, QList<QUrl>{page});
    ASSERT_EQ(lookups.imageCalls.size(), 2);
    EXPECT_EQ(lookups.imageCalls[1].second, std::nullopt);
    // Looked-up metadata feeds the card's link title.
    EXPECT_EQ(looked->card().cardLinkTitle, QStringLiteral("Found"));
    EXPECT_TRUE(looked->linkImage().isNull());

    // Other kinds look nothing up.
    auto text = textRequest(page.toString());
    EXPECT_TRUE(makeView(text)->lookupsFinished());
    // Still one metadata call in total: the text view added none.
    EXPECT_EQ(lookups.metadataCalls.size(), 1);
}

TEST_F(ViewTest, ALookupThatEndsAfterTheCardIsGoneIsDropped)
{
    QSemaphore gate;
    lookups.gate = &gate;
    lookups.metadata = LinkMetadata{QStringLiteral("Late"), std::nullopt, std::nullopt, std::nullopt};
    auto view = makeView(linkRequest(QStringLiteral("https://example.com/")));
    // The view is destroyed while its metadata lookup waits on the gate. Releasing the gate lets
    // that lookup return, and once the pool drains and events are processed, no image lookup has
    // followed.
    view.reset();
    gate.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(lookups.metadataCalls.size(), 1);
    EXPECT_TRUE(lookups.imageCalls.isEmpty()) << "nothing continues for a card that is gone";
}

TEST_F(ViewTest, CardsAreAtLeastTheirIconsHeightAndLinksTheirThumbnails)
{
    const int width = RemoteCopyOverlayView::cardWidth;
    EXPECT_GE(makeView(textRequest(QStringLiteral("x")))->heightForWidth(width), 14 + 34 + 14);
    // A link card's lower bound is larger than a text card's, since its thumbnail sets the minimum
    // height.
    EXPECT_GE(makeView(linkRequest(QStringLiteral("https://example.com/")))->heightForWidth(width), 14 + 96 + 14);
    // A detail line of two lines is taller than none.
    auto detailed = textRequest(QStringLiteral("x"));
    // A 400-character preview fills the detail line, which must add height over a card with no
    // detail.
    detailed.preview = QString(400, QChar(u'w'));
    EXPECT_GT(makeView(detailed)->heightForWidth(width),
              makeView(textRequest(QStringLiteral("x")))->heightForWidth(width));
}

} // namespace
} // namespace quorin
