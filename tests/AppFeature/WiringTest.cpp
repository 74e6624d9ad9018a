#include "AppFeature/Wiring.h"
#include "CaptureFeature/IngestPipeline.h"
#include "Core/Logging.h"
#include "Core/ManualClock.h"
#include "Dependencies/Dependencies.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakePasteboard;

const QString plainType = QString(PasteboardTypeID::plainText);
const QString htmlType = QString(PasteboardTypeID::html);
const QString pngType = QString(PasteboardTypeID::png);
const QString remoteType = QString(PasteboardTypeID::remoteClipboard);

class WiringTest : public ::testing::Test {
protected:
    // What the capture handler did, in order.
    QStringList events;

    RawCapture copyOf(QList<RawRepresentation> representations, bool remote = false)
    {
        QSet<QString> types;
        for (const RawRepresentation &representation : representations)
            types.insert(representation.uti);
        if (remote)
            types.insert(remoteType);
        ++board->count;
        return RawCapture(std::move(representations), std::nullopt, board->count, std::move(types));
    }

    // A handler whose ingest classifies the capture and runs `duringIngest`.
    PasteboardMonitor::CaptureHandler handler(std::function<void()> duringIngest = [] {})
    {
        Wiring::Ingest ingest = [this, duringIngest](const RawCapture &capture) {
            events << "ingest";
            duringIngest();
            const std::optional<ClassifiedContent> content = classify(capture.representations);
            return QtFuture::makeReadyFuture(
                content ? std::optional(IngestedCapture{item, *content, capture.sourceBundleID,
                                                        capture.typeIdentifiers.contains(remoteType)})
                        : std::nullopt);
        };
        Wiring::PerformPaste paste = [this](const PasteRequest &request) {
            events << QStringLiteral("paste(plainText=%1)").arg(request.plainTextOnly ? "yes" : "no");
            lastRequest = request;
            return QtFuture::makeReadyFuture(outcome);
        };
        ModifierStateClient modifiers{.isCommandPressed =
                                          [this] {
                                              events << "ctrl?";
                                              return ctrlHeld;
                                          },
                                      .digitOfKey = {}};
        return Wiring::handleCapture(&context, modifiers, settings, ingest, paste, FakePasteboard::client(board),
                                     [this](const RemoteCopyOverlayRequest &request) {
                                         events << "card";
                                         lastCard = request;
                                     });
    }

    QObject context;
    QTemporaryDir folder;
    SettingsStore settings{
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat)};
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    ID<ClipboardItem> item;
    bool ctrlHeld = true;
    PasteOutcome outcome = PasteOutcome::pasted();
    std::optional<PasteRequest> lastRequest;
    std::optional<RemoteCopyOverlayRequest> lastCard;
};

TEST_F(WiringTest, PreferencesForAnImmediatePasteAreReadBeforeTheIngestTheOthersAfter)
{
    settings.pasteUniversalClipboardWhenCommandHeld().set(true);
    settings.directPasteEnabled().set(true);
    settings.plainTextBehavior().set(PlainTextBehavior::off);

    // Switched during the ingest: the paste decision keeps the values from
    // before it, the plain-text choice takes the new one.
    handler([this] {
        settings.directPasteEnabled().set(false);
        settings.plainTextBehavior().set(PlainTextBehavior::quorinOnly);
    })(copyOf({{plainType, "from the phone"}}, /*remote=*/true));
    EXPECT_EQ(events, (QStringList{"ctrl?", "ingest", "paste(plainText=yes)"}));
    ASSERT_TRUE(lastRequest);
    EXPECT_EQ(*lastRequest, (PasteRequest{item, true, PasteMode::directPaste, std::nullopt, std::nullopt,
                                          URLCleaningMode::automatic}));

    // And the other way round: switched on only during the ingest, no paste.
    events.clear();
    handler([this] { settings.directPasteEnabled().set(true); })(copyOf({{plainType, "again"}}, true));
    EXPECT_EQ(events, (QStringList{"ctrl?", "ingest", "card"}));
}

TEST_F(WiringTest, OnlyARemoteCopyWithCtrlHeldAndBothPreferencesOnIsPastedAtOnce)
{
    struct Case {
        const char *name;
        bool remote;
        bool ctrl;
        bool pasteWhenCtrlHeld;
        bool directPaste;
        QStringList events;
    };
    const std::vector<Case> cases{
        {"local: Ctrl is not even asked", false, true, true, true, {"ingest"}},
        {"remote without Ctrl", true, false, true, true, {"ctrl?", "ingest", "card"}},
        {"remote, pasting with Ctrl off", true, true, false, true, {"ctrl?", "ingest", "card"}},
        {"remote, direct paste off", true, true, true, false, {"ctrl?", "ingest", "card"}},
        {"remote, all on", true, true, true, true, {"ctrl?", "ingest", "paste(plainText=no)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ctrlHeld = c.ctrl;
        settings.pasteUniversalClipboardWhenCommandHeld().set(c.pasteWhenCtrlHeld);
        settings.directPasteEnabled().set(c.directPaste);
        settings.plainTextBehavior().set(PlainTextBehavior::off);
        handler()(copyOf({{plainType, "text"}}, c.remote));
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(WiringTest, AnImmediatePasteShowsTheCardOnlyWhenItEndedCopyOnly)
{
    settings.pasteUniversalClipboardWhenCommandHeld().set(true);
    settings.directPasteEnabled().set(true);
    settings.plainTextBehavior().set(PlainTextBehavior::clipboardAndQuorin);
    const std::vector<std::pair<PasteOutcome, QStringList>> cases{
        {PasteOutcome::pasted(), {"ctrl?", "ingest", "paste(plainText=yes)"}},
        {PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility()),
         {"ctrl?", "ingest", "paste(plainText=yes)", "card"}},
        {PasteOutcome::failed(), {"ctrl?", "ingest", "paste(plainText=yes)"}},
    };
    for (const auto &[result, expected] : cases) {
        events.clear();
        outcome = result;
        handler()(copyOf({{plainType, "<b>rich</b>"}, {htmlType, "<b>rich</b>"}}, true));
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(board->writes.empty()); // never rewritten after an immediate paste
    }

    // An image is never reduced to plain text.
    events.clear();
    outcome = PasteOutcome::pasted();
    handler()(copyOf({{pngType, "png"}}, true));
    EXPECT_EQ(events, (QStringList{"ctrl?", "ingest", "paste(plainText=no)"}));
}

TEST_F(WiringTest, TheClipboardIsRewrittenAfterTheBehaviourUnlessItChangedSinceTheCapture)
{
    const QList<RawRepresentation> rich{{plainType, "bold words"}, {htmlType, "<b>bold</b> words"}};

    settings.plainTextBehavior().set(PlainTextBehavior::quorinOnly);
    handler()(copyOf(rich));
    EXPECT_TRUE(board->writes.empty());

    settings.plainTextBehavior().set(PlainTextBehavior::clipboardAndQuorin);
    handler()(copyOf(rich));
    ASSERT_EQ(board->writes.size(), 1u);
    EXPECT_EQ(board->writes[0].representations, (QList<RawRepresentation>{{plainType, "bold words"}}));

    settings.plainTextBehavior().set(PlainTextBehavior::off);
    settings.urlCleaningBehavior().set(URLCleaningBehavior::clipboardAndQuorin);
    handler()(copyOf({{plainType, "https://example.com/?utm_medium=mail&q=1"}}));
    ASSERT_EQ(board->writes.size(), 2u);
    EXPECT_EQ(board->writes[1].representations, (QList<RawRepresentation>{{plainType, "https://example.com/?q=1"}}));

    // A newer copy arrived while this one was being stored: leave it alone.
    settings.plainTextBehavior().set(PlainTextBehavior::clipboardAndQuorin);
    const RawCapture older = copyOf(rich);
    ++board->count;
    handler()(older);
    EXPECT_EQ(board->writes.size(), 2u);
}

TEST_F(WiringTest, ARemoteCopyIsAnnouncedAfterTheRewrite)
{
    settings.plainTextBehavior().set(PlainTextBehavior::clipboardAndQuorin);
    settings.pasteUniversalClipboardWhenCommandHeld().set(false);
    handler()(copyOf({{plainType, "bold"}, {htmlType, "<b>bold</b>"}}, true));
    EXPECT_EQ(board->writes.size(), 1u);
    ASSERT_TRUE(lastCard);
    EXPECT_EQ(lastCard->textContent, QStringLiteral("bold"));
    EXPECT_EQ(lastCard->representations.size(), 2); // the card shows what was copied
}

TEST_F(WiringTest, SoundsFollowTheOutcome)
{
    const std::vector<std::pair<PasteOutcome, std::vector<SoundEffect>>> cases{
        {PasteOutcome::pasted(), {SoundEffect::paste}},
        {PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(std::nullopt)), {SoundEffect::copy}},
        {PasteOutcome::failed(), {}},
    };
    std::vector<SoundEffect> played;
    const SoundClient sound{.play = [&](SoundEffect effect) { played.push_back(effect); }};
    for (const auto &[result, expected] : cases) {
        played.clear();
        settings.soundEffectsEnabled().set(true);
        const auto paste = Wiring::pasteWithSound(
            &context, [result](const PasteRequest &) { return QtFuture::makeReadyFuture(result); }, settings, sound);
        EXPECT_EQ(paste(PasteRequest{}).result(), result);
        EXPECT_EQ(played, expected);
        settings.soundEffectsEnabled().set(false);
        paste(PasteRequest{});
        EXPECT_EQ(played, expected);
    }

    played.clear();
    settings.soundEffectsEnabled().set(true);
    Wiring::writePayloadWithSound(FakePasteboard::client(board), settings,
                                  sound)(PasteboardPayload{{{pngType, "converted"}}});
    EXPECT_EQ(board->writes.size(), 1u);
    EXPECT_EQ(played, std::vector<SoundEffect>{SoundEffect::copy});
}

// A paste whose application could not get what it wrote is told (and logged
// as failed) until the next paste, for as long as the wiring lasts.
TEST_F(WiringTest, APasteThatDidNotGoThroughIsToldUntilTheNextPaste)
{
    std::function<void(const QString &)> failures;
    bool subscribed = false;
    PasteboardClient pasteboard = FakePasteboard::client(board);
    pasteboard.pasteFailures = [&](std::function<void(const QString &)> onFailure) {
        failures = std::move(onFailure);
        subscribed = true;
        return Subscription([&] { subscribed = false; });
    };
    std::vector<std::optional<QString>> notices;
    int pastes = 0;
    auto scope = std::make_unique<QObject>();
    const auto paste = Wiring::tellingPasteFailures(
        scope.get(), pasteboard,
        [&](const PasteRequest &) {
            ++pastes;
            return QtFuture::makeReadyFuture(PasteOutcome::pasted());
        },
        [&](const std::optional<QString> &notice) { notices.push_back(notice); });
    ASSERT_TRUE(failures);

    testing::LogCapture log(lcPaste());
    failures(QStringLiteral("the item could not be read"));
    EXPECT_EQ(notices,
              std::vector<std::optional<QString>>{u"The paste didn’t go through: the item could not be read"_qs});
    EXPECT_EQ(log.messages(), QStringList{u"paste failed: the item could not be read"_qs});
    paste(PasteRequest{});
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(notices.back(), std::nullopt) << "cleared before the next paste";

    scope.reset();
    EXPECT_FALSE(subscribed);
}

TEST_F(WiringTest, TheCardFollowsItsPreferencesAndShowsLinksCleaned)
{
    bool active = false;
    std::vector<RemoteCopyOverlayRequest> shown;
    const auto present = Wiring::presentRemoteCopyOverlay(
        settings,
        MacActivityClient{.isUserActive =
                              [&](double seconds) {
                                  EXPECT_EQ(seconds, 60);
                                  return active;
                              }},
        RemoteCopyOverlayClient{.show = [&](const RemoteCopyOverlayRequest &request) { shown.push_back(request); }});
    RemoteCopyOverlayRequest request{item,
                                     ContentKind::link,
                                     QStringLiteral("example.com"),
                                     QStringLiteral("https://example.com/?utm_source=x"),
                                     QStringLiteral("https://example.com/?utm_source=x"),
                                     {{plainType, "https://example.com/?utm_source=x"}},
                                     std::nullopt,
                                     std::nullopt};

    settings.urlCleaningBehavior().set(URLCleaningBehavior::off);
    settings.showRemoteCopyOverlay().set(false);
    present(request);
    settings.showRemoteCopyOverlay().set(true);
    settings.remoteCopyOverlayMode().set(RemoteCopyOverlayMode::whenActive);
    present(request); // idle for over a minute
    EXPECT_TRUE(shown.empty());

    settings.remoteCopyOverlayMode().set(RemoteCopyOverlayMode::always);
    present(request);
    settings.urlCleaningBehavior().set(URLCleaningBehavior::quorinOnly);
    active = true;
    settings.remoteCopyOverlayMode().set(RemoteCopyOverlayMode::whenActive);
    present(request);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], request);
    EXPECT_EQ(shown[1].textContent, QStringLiteral("https://example.com/"));
    EXPECT_EQ(shown[1].representations, (QList<RawRepresentation>{{plainType, "https://example.com/"}}));
}

TEST_F(WiringTest, ALargeCaptureFollowedAtOnceByASmallOneIsHandledInOrder)
{
    settings.plainTextBehavior().set(PlainTextBehavior::clipboardAndQuorin);
    const ClipboardRepository repository = ClipboardRepository::live(AppDatabase::appDatabase(true));
    QStringList stored;
    ClipboardRepository spied = repository;
    spied.upsertByHash = [&](const ClassifiedContent &content, const std::optional<QString> &source,
                             const QDateTime &now) {
        stored << QString::fromUtf8(content.representations[0].data.left(5));
        return repository.upsertByHash(content, source, now);
    };
    IngestPipeline pipeline({
        .repository = spied,
        .thumbnail = {.makeThumbnail = [](const ByteSource &, int, const CancellationToken &) { return std::nullopt; }},
        .ocr = {.recognizeText = [](const ByteSource &, const CancellationToken &) { return std::nullopt; }},
        .summary = {.availability = [] { return SummaryModelAvailability::deviceNotEligible; },
                    .summarize = [](const QString &) { return std::nullopt; }},
        .linkMetadata = LinkMetadataClient::disabled(),
        .preferences =
            [this] {
                return CapturePreferences{.ignoreRules = settings.ignoreRules(),
                                          .historyCapacity = HistoryCapacity::unlimited};
            },
        .clock = std::make_shared<ManualClock>(),
    });
    PasteboardMonitor monitor(PasteboardMonitor::Parameters{
        .clock = std::make_shared<ManualClock>(),
        .interval = 500ms,
        .pasteboard = FakePasteboard::client(board),
        .initiallyPaused = false,
        .onCapture = Wiring::handleCapture(
            &context, ModifierStateClient{.isCommandPressed = [] { return false; }, .digitOfKey = {}}, settings,
            [&](const RawCapture &capture) { return pipeline.ingest(capture); },
            [](const PasteRequest &) { return QtFuture::makeReadyFuture(PasteOutcome::failed()); },
            FakePasteboard::client(board), [](const RemoteCopyOverlayRequest &) {}),
    });
    monitor.pollNow(); // takes the count
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorin.Quorin.capture.debug=true"));
    testing::LogCapture log(lcCapture());

    const QByteArray large = "large " + QByteArray(64 * 1024, 'x');
    board->content = copyOf({{plainType, large}, {htmlType, "<b>" + large + "</b>"}});
    const QFuture<void> first = monitor.pollNow();
    board->content = copyOf({{plainType, "small words"}, {htmlType, "<b>small</b> words"}});
    const QFuture<void> second = monitor.pollNow();
    EXPECT_FALSE(first.isFinished()) << "captures are stored on a worker";

    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }));
    EXPECT_TRUE(first.isFinished());
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(stored, (QStringList{"large", "small"}));
    // The large one's rewrite came first and left the newer copy alone; then
    // the small one's rewrote it.
    EXPECT_EQ(log.messages(), QStringList{"Clipboard changed since the capture; not rewritten"});
    ASSERT_EQ(board->writes.size(), 1u);
    EXPECT_EQ(board->writes[0].representations, (QList<RawRepresentation>{{plainType, "small words"}}));
}

} // namespace
} // namespace quorin
