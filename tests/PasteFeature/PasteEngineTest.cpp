/*
 * Tests for PasteEngine, run through fakes. A FakePasteboard records each clipboard write, format
 * write and later write, and a FakeDesktop answers the permission and secure-input queries and
 * logs every query and keystroke in order. Each test stores classified content in a repository,
 * calls perform (sometimes after prepare, which starts a read ahead) and waits on the GUI thread
 * for the returned future. It then checks the outcome, the writes, the call log, the item's copy
 * count and the lines logged. Repository and clipboard operations are swapped for wrappers that
 * count reads, hold them at gates or semaphores, or throw, to pin down which thread does what, the
 * order of steps, and what a failure leaves behind.
 */
#include "PasteFeature/PasteEngine.h"
#include "ClientsLive/X11/PasteboardClientLive.h"
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"
#include "Platform/X11/X11ClipboardMapping.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace quorin {

// gtest finds this by argument-dependent lookup in PasteOutcome's namespace, so failure messages
// print an outcome through its QDebug operator, formatted into a QString first.
void PrintTo(const PasteOutcome &outcome, std::ostream *out)
{
    QString text;
    QDebug(&text) << outcome;
    *out << text.toStdString();
}

namespace {

using testing::FakePasteboard;

// The type identifiers as QStrings, to build RawRepresentation lists that compare with what the
// engine writes.
const QString plainType = QString(PasteboardTypeID::plainText);
const QString htmlType = QString(PasteboardTypeID::html);
const QString pngType = QString(PasteboardTypeID::png);

// Runs the classifier and records a test failure when it returns nothing; the test then goes on
// with a default ClassifiedContent and fails on later checks rather than stopping on value().
ClassifiedContent classified(const QList<RawRepresentation> &representations)
{
    std::optional<ClassifiedContent> content = classify(representations);
    EXPECT_TRUE(content.has_value());
    return content.value_or(ClassifiedContent{});
}

// Keystrokes and permission as the test sets them, with a log of the calls.
struct FakeDesktop {
    // Answers isAccessibilityTrusted; the test can set it false to make the engine copy without
    // sending a key.
    bool trusted = true;
    // secureInput and culprit answer the two secure-input queries; the culprit is only read when
    // the engine asks for it.
    bool secureInput = false;
    std::optional<QString> culprit;
    // When set, postCommandV logs its call first and then throws a PasteInjectionError of this
    // kind.
    std::optional<PasteInjectionError::Kind> postFailure;
    // Every query and keystroke in the order made. Tests compare the whole list, so the order of
    // the engine's checks is part of what is tested.
    QStringList calls;
    // The paste keystroke of the window the user came from.
    PasteKeystroke keystroke = PasteKeystroke::ctrlV;
};

// Gives the name written into "postCommandV(...)" entries. The empty string after the switch is
// reached only for a value outside the three enumerators.
QString nameOf(PasteKeystroke keystroke)
{
    switch (keystroke) {
    case PasteKeystroke::ctrlV:
        return QStringLiteral("ctrlV");
    case PasteKeystroke::ctrlShiftV:
        return QStringLiteral("ctrlShiftV");
    case PasteKeystroke::shiftInsert:
        return QStringLiteral("shiftInsert");
    }
    return {};
}

// Fixture with a repository, a fake clipboard, a fake desktop and an engine over them. Members are
// built in declaration order, so the engine, declared last, finds the others made.
class PasteEngineTest : public ::testing::Test {
protected:
    PasteEngineTest()
    {
        // willPost goes into the same call list, so tests see it emitted after the permission
        // checks and just before the keystroke.
        QObject::connect(&engine, &PasteEngine::willPost, [this] { desktop->calls << "willPost"; });
    }

    // The outcome, once the paste has ended on this thread.
    static PasteOutcome outcome(const QFuture<PasteOutcome> &paste)
    {
        // qWaitFor runs the event loop while it waits, so work the engine hands back to the GUI
        // thread can finish. If the wait times out, the test fails here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return paste.isFinished(); }));
        return finishedOutcome(paste);
    }

    ID<ClipboardItem> store(const ClassifiedContent &content)
    {
        // Stores the content with no source and a fixed capture time earlier than the engine's
        // clock, so a touch shows as a new lastCopiedAt. A new item's copy count is 1, the value
        // the tests expect before any paste.
        return repository.upsertByHash(content, std::nullopt, QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    }
    qint64 copyCount(const ID<ClipboardItem> &item) { return repository.item(item)->copyCount; }

    // Defaults to a direct paste of the stored representations with automatic link cleaning, no
    // transform and no replacement. It returns the outcome once the paste has finished.
    PasteOutcome paste(const ID<ClipboardItem> &item, bool plainTextOnly = false,
                       PasteMode mode = PasteMode::directPaste, URLCleaningMode cleaning = URLCleaningMode::automatic,
                       std::optional<TextTransform> transform = std::nullopt,
                       std::optional<QString> replacement = std::nullopt)
    {
        // PasteRequest takes transform and replacement before cleaning, which is not the order of
        // this helper's parameters.
        return outcome(engine.perform(PasteRequest{item, plainTextOnly, mode, transform, replacement, cleaning}));
    }

    // A plain direct-paste request, for tests that call perform on an engine of their own.
    static PasteRequest directPaste(const ID<ClipboardItem> &item)
    {
        return PasteRequest{item,         false,        PasteMode::directPaste,
                            std::nullopt, std::nullopt, URLCleaningMode::automatic};
    }

    // Returns only the last write's representations, or an empty list when nothing was written;
    // earlier writes stay in board->writes.
    QList<RawRepresentation> written() const
    {
        return board->writes.empty() ? QList<RawRepresentation>() : board->writes.back().representations;
    }

    // Each closure holds the shared FakeDesktop and logs its call before it answers. A test that
    // assigns a new value to *desktop changes their answers without making new clients.
    static PasteInjectionClient injection(const std::shared_ptr<FakeDesktop> &desktop)
    {
        return PasteInjectionClient{
            .isSecureInputActive =
                [desktop] {
                    desktop->calls << "secureInput?";
                    return desktop->secureInput;
                },
            .secureInputCulpritName =
                [desktop] {
                    desktop->calls << "culprit?";
                    return desktop->culprit;
                },
            .postCommandV =
                [desktop](PasteKeystroke keystroke) {
                    desktop->calls << "postCommandV(" + nameOf(keystroke) + ")";
                    if (desktop->postFailure)
                        throw PasteInjectionError(*desktop->postFailure);
                },
        };
    }
    // Starts from the focus client's test value and replaces only the remembered window's
    // keystroke, which the test sets through desktop->keystroke.
    static FocusClient focus(const std::shared_ptr<FakeDesktop> &desktop)
    {
        FocusClient client = FocusClientKey::testValue();
        client.rememberedWindowPasteKeystroke = [desktop] { return desktop->keystroke; };
        return client;
    }
    static PermissionsClient permissions(const std::shared_ptr<FakeDesktop> &desktop)
    {
        // A prompting query would log "trusted?(prompt)". The tests expect only "trusted?", so
        // they also check that the engine never asks with a prompt. Posting events is always
        // allowed here, and opening settings does nothing.
        return PermissionsClient{
            .isAccessibilityTrusted =
                [desktop](bool prompt) {
                    desktop->calls << (prompt ? "trusted?(prompt)" : "trusted?");
                    return desktop->trusted;
                },
            .canPostEvents = [] { return true; },
            .openAccessibilitySettings = [] {},
        };
    }

    // An engine that cleans links by default, over these clients.
    PasteEngine::Parameters engineParameters(ClipboardRepository over, PasteboardClient clipboard,
                                             PasteInjectionClient keystrokes) const
    {
        // Permissions and focus still read the fixture's desktop. The pasteboard is used as given,
        // so FakePasteboard::client(board) passed here logs no selection copy, and the clock is
        // the real one, not the fixture engine's fixed time.
        return {
            .repository = std::move(over),
            .pasteboard = std::move(clipboard),
            .injection = std::move(keystrokes),
            .permissions = permissions(desktop),
            .focus = focus(desktop),
            .preferences = [] { return PastePreferences{.cleansLinksByDefault = true}; },
            .now = [] { return QDateTime::currentDateTimeUtc(); },
        };
    }

    // Built first among the members, because the repository below is made over it.
    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    // The fixture engine's preferences read this at each paste, so a test can switch default link
    // cleaning between pastes.
    bool cleanByDefault = true;
    // The fake clipboard, whose copies to the selection are told in the
    // desktop's calls, in order with the keystroke.
    PasteboardClient pasteboard()
    {
        // The fake clipboard writes into board; only copyToSelection is replaced, so that it shows
        // up in the desktop's log among the queries and the keystroke.
        PasteboardClient client = FakePasteboard::client(board);
        client.copyToSelection = [desktop = desktop] { desktop->calls << "copyToSelection"; };
        return client;
    }

    // The fixture engine. Its clock always returns the same time, which tests compare with
    // lastCopiedAt after a touch.
    PasteEngine engine{{
        .repository = repository,
        .pasteboard = pasteboard(),
        .injection = injection(desktop),
        .permissions = permissions(desktop),
        .focus = focus(desktop),
        .preferences = [this] { return PastePreferences{.cleansLinksByDefault = cleanByDefault}; },
        .now = [] { return QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC); },
    }};
};

// Copy only: the payload is written and the item is touched (copy count from 1 to 2, lastCopiedAt
// set to the engine's time). No permission is asked, even with trust off, and the reason given is
// directPasteDisabled.
TEST_F(PasteEngineTest, CopyOnlyWritesAndTouchesButAsksAndSendsNothing)
{
    const auto item = store(classified({{plainType, "hello"}}));
    desktop->trusted = false;
    EXPECT_EQ(paste(item, false, PasteMode::copyOnly), PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "hello"}}));
    EXPECT_EQ(copyCount(item), 2);
    EXPECT_EQ(repository.item(item)->lastCopiedAt, QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC));
    EXPECT_TRUE(desktop->calls.isEmpty());

    // Over a window that pastes the selection (xterm), the notice says
    // Shift+Insert: the selection holds the item too.
    desktop->keystroke = PasteKeystroke::shiftInsert;
    EXPECT_EQ(paste(item, false, PasteMode::copyOnly), PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
    // The only call logged is the selection copy: a copy-only paste reads the window's keystroke
    // and fills the selection for Shift+Insert, but sends no key.
    EXPECT_EQ(desktop->calls, QStringList{"copyToSelection"});
}

// The keystroke and the selection follow the window the user came from, read
// once: a window that pastes the selection (Shift+Insert) gets the payload
// there before anything else, whether the paste ends pasted or copied only.
TEST_F(PasteEngineTest, DirectPasteOutcomes)
{
    using Kind = PasteInjectionError::Kind;
    // One row of the table: what the desktop answers, the outcome expected, and the calls expected
    // in order.
    struct Case {
        const char *name;
        bool trusted;
        bool secureInput;
        std::optional<QString> culprit;
        std::optional<Kind> postFailure;
        PasteOutcome expected;
        QStringList calls; // "postCommandV" is sent with the window's keystroke
    };
    // Trust is asked first, so being untrusted ends the paste before secure input is checked.
    // Active secure input ends it before willPost, and only then is the culprit read. A failed
    // post maps secureInputActive to secureInput (reading the culprit after the post), notTrusted
    // and eventCreationFailed to noAccessibility, and focusMoved to focusMoved.
    const std::vector<Case> cases{
        {"untrusted (no XTEST), even with secure input on",
         false,
         true,
         std::nullopt,
         std::nullopt,
         PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility()),
         {"trusted?"}},
        {"secure input with a culprit",
         true,
         true,
         QStringLiteral("Vault"),
         std::nullopt,
         PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(QStringLiteral("Vault"))),
         {"trusted?", "secureInput?", "culprit?"}},
        {"secure input without a culprit",
         true,
         true,
         std::nullopt,
         std::nullopt,
         PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(std::nullopt)),
         {"trusted?", "secureInput?", "culprit?"}},
        {"pasted",
         true,
         false,
         std::nullopt,
         std::nullopt,
         PasteOutcome::pasted(),
         {"trusted?", "secureInput?", "willPost", "postCommandV"}},
        {"post refused for secure input: culprit read afterwards",
         true,
         false,
         QStringLiteral("Later"),
         Kind::secureInputActive,
         PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(QStringLiteral("Later"))),
         {"trusted?", "secureInput?", "willPost", "postCommandV", "culprit?"}},
        {"post refused as untrusted",
         true,
         false,
         std::nullopt,
         Kind::notTrusted,
         PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility()),
         {"trusted?", "secureInput?", "willPost", "postCommandV"}},
        {"events could not be made",
         true,
         false,
         std::nullopt,
         Kind::eventCreationFailed,
         PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility()),
         {"trusted?", "secureInput?", "willPost", "postCommandV"}},
        {"another window had the focus: nothing sent",
         true,
         false,
         std::nullopt,
         Kind::focusMoved,
         PasteOutcome::copiedOnly(CopyOnlyReason::focusMoved()),
         {"trusted?", "secureInput?", "willPost", "postCommandV"}},
    };
    const auto item = store(classified({{plainType, "hello"}}));
    // Each case runs for all three keystrokes, because the log carries the keystroke's name and
    // Shift+Insert adds a selection copy.
    for (const PasteKeystroke keystroke :
         {PasteKeystroke::ctrlV, PasteKeystroke::ctrlShiftV, PasteKeystroke::shiftInsert}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(nameOf(keystroke).toStdString());
            *desktop = FakeDesktop{c.trusted, c.secureInput, c.culprit, c.postFailure, {}, keystroke};
            // Cleared, so written() checks this paste's write, which must happen even when the
            // paste ends copied only.
            board->writes.clear();
            EXPECT_EQ(paste(item), c.expected);
            QStringList calls = c.calls;
            // For example, the "pasted" case under Shift+Insert expects copyToSelection, trusted?,
            // secureInput?, willPost, postCommandV(shiftInsert).
            calls.replaceInStrings(QStringLiteral("postCommandV"),
                                   QStringLiteral("postCommandV(%1)").arg(nameOf(keystroke)));
            // The selection copy comes before trust is asked, so it is made whether or not the key
            // is later sent.
            if (keystroke == PasteKeystroke::shiftInsert)
                calls.prepend(QStringLiteral("copyToSelection"));
            EXPECT_EQ(desktop->calls, calls);
            EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "hello"}})); // the payload stays in every case
        }
    }
}

TEST_F(PasteEngineTest, PlainTextIsAddedOnlyForPlainTextOrTransformedPastes)
{
    // Stored with an html representation only, so plain text can come only from the classified
    // text fields.
    ClassifiedContent rich{ContentKind::richText,
                           std::nullopt,
                           QStringLiteral("Hi there"),
                           QStringLiteral("Hi there"),
                           8,
                           22,
                           QStringLiteral("rich"),
                           {{htmlType, "<b>Hi</b> there"}}};
    const auto item = store(rich);

    // A plain paste writes the stored representations as they are.
    paste(item);
    EXPECT_EQ(written(), (QList<RawRepresentation>{{htmlType, "<b>Hi</b> there"}}));
    // Plain text only: just the classified text, as the plain-text type.
    paste(item, /*plainTextOnly=*/true);
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "Hi there"}}));
    // A transform keeps the stored representations and appends the transformed text as plain text
    // after them.
    paste(item, false, PasteMode::directPaste, URLCleaningMode::automatic, TextTransform::uppercase);
    EXPECT_EQ(written(), (QList<RawRepresentation>{{htmlType, "<b>Hi</b> there"}, {plainType, "HI THERE"}}));
}

TEST_F(PasteEngineTest, LinksAreCleanedByModeAndPreferenceOtherKindsNever)
{
    // A link carrying a utm_source parameter, which cleaning drops while keeping id=7.
    const QByteArray tracked = "https://example.com/a?id=7&utm_source=news";
    const auto link = store(classified({{plainType, tracked}, {htmlType, "<a>link</a>"}}));

    cleanByDefault = false;
    // Automatic with the preference off leaves the link untouched. The html comes first because
    // stored representations come back sorted by type.
    paste(link); // automatic, preference off (stored representations come sorted by type)
    EXPECT_EQ(written(), (QList<RawRepresentation>{{htmlType, "<a>link</a>"}, {plainType, tracked}}));
    // clean cleans even with the preference off, and the cleaned link is written alone as plain
    // text, without the html.
    paste(link, false, PasteMode::directPaste, URLCleaningMode::clean);
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "https://example.com/a?id=7"}}));

    cleanByDefault = true;
    // preserveOriginal keeps both representations even with the preference on.
    paste(link, false, PasteMode::directPaste, URLCleaningMode::preserveOriginal);
    EXPECT_EQ(written().size(), 2);
    paste(link); // automatic, preference on: cleaned and plain text only
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "https://example.com/a?id=7"}}));

    // Text that merely contains a link is not cleaned, even when clean is asked for.
    const auto text = store(classified({{plainType, "see " + tracked}}));
    paste(text, false, PasteMode::directPaste, URLCleaningMode::clean);
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "see " + tracked}}));
}

TEST_F(PasteEngineTest, AReplacementTextIsPastedAloneAsPlainTextAndTransformed)
{
    // The replacement takes the place of the item's text. It is transformed to uppercase and
    // written alone as plain text, and link cleaning does not apply to it.
    const auto link = store(classified({{plainType, "https://example.com/?utm_source=x"}}));
    paste(link, false, PasteMode::directPaste, URLCleaningMode::clean, TextTransform::uppercase,
          QStringLiteral("edited words"));
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "EDITED WORDS"}}));
}

TEST_F(PasteEngineTest, NothingToPasteFailsWithoutTouchingTheClipboardTheItemOrTheKeyboard)
{
    // An image has no text to paste as plain text, and a deleted item has nothing to paste at all.
    const auto image = store(classified({{pngType, "\x89PNG image"}}));
    const auto gone = store(classified({{plainType, "deleted meanwhile"}}));
    repository.deleteItem(gone);
    // Captures what is logged under the paste category while the capture lives.
    testing::LogCapture log(lcPaste());

    // Both fail before any write, touch or query, each logging its own line with the item's
    // description.
    EXPECT_EQ(paste(gone), PasteOutcome::failed());
    EXPECT_EQ(paste(image, /*plainTextOnly=*/true), PasteOutcome::failed());
    EXPECT_TRUE(board->writes.empty());
    EXPECT_EQ(copyCount(image), 1);
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_EQ(log.messages(), (QStringList{"paste: nothing to paste for " + gone.description(),
                                           "paste: nothing to paste for " + image.description()}));

    // The same image pasted whole is fine.
    EXPECT_EQ(paste(image), PasteOutcome::pasted());
    EXPECT_EQ(written(), (QList<RawRepresentation>{{pngType, "\x89PNG image"}}));
}

TEST_F(PasteEngineTest, ALoadFailureFailsWithNothingWritten)
{
    // A repository copy whose representations read throws; its other operations still reach the
    // same database, so copyCount reads the real count.
    const auto item = store(classified({{plainType, "hello"}}));
    ClipboardRepository broken = repository;
    broken.representations = [](const ID<ClipboardItem> &) -> QList<ItemRepresentation> {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    testing::LogCapture log(lcPaste());
    // Built without the fixture's pasteboard wrapper, so copyToSelection is not logged, and calls
    // stays empty because no query is made.
    PasteEngine failing(engineParameters(broken, FakePasteboard::client(board), injection(desktop)));
    EXPECT_EQ(outcome(failing.perform(PasteRequest{item, false, PasteMode::directPaste, std::nullopt, std::nullopt,
                                                   URLCleaningMode::automatic})),
              PasteOutcome::failed());
    EXPECT_TRUE(board->writes.empty());
    EXPECT_EQ(copyCount(item), 1);
    EXPECT_TRUE(desktop->calls.isEmpty());
    // The error is logged after the item's description, in the error's own printed form.
    EXPECT_EQ(log.messages(),
              QStringList{"paste: could not load representations for " + item.description()
                          + ": Persistence.PersistenceError.database(description: \"disk I/O error\")"});
}

// A list of a million files takes seconds to load: every item is loaded on a
// worker, a large one is also turned into the clipboard's formats there, and
// the GUI thread only hands the formats over.
TEST_F(PasteEngineTest, ItemsAreLoadedOffTheGuiThreadAndALargeItemsFormatsWritten)
{
    // The large item is one byte over inlineLoadBytes, so it takes the path that writes formats
    // instead of representations.
    const auto small = store(classified({{plainType, "hello"}}));
    const auto large = store(classified({{plainType, QByteArray(PasteEngine::inlineLoadBytes + 1, 'x')}}));
    ClipboardRepository watched = repository;
    // The thread of each read. The mutex is needed because reads happen on worker threads while
    // the test reads the vector on the GUI thread.
    std::vector<QThread *> readers;
    std::mutex readersMutex;
    // Once set, every later read throws after its thread is recorded.
    bool failing = false;
    const auto read = [&] {
        const std::lock_guard lock(readersMutex);
        readers.push_back(QThread::currentThread());
        if (failing)
            throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    // Small items go through representations and large ones through forEachRepresentationInParts;
    // both are wrapped so every read is seen.
    watched.representations = [&](const ID<ClipboardItem> &item) {
        read();
        return repository.representations(item);
    };
    watched.forEachRepresentationInParts = [&](const ID<ClipboardItem> &item, int parts,
                                               const ClipboardRepository::PartVisitor &visit) {
        read();
        repository.forEachRepresentationInParts(item, parts, visit);
    };
    PasteEngine engine(engineParameters(watched, FakePasteboard::client(board), injection(desktop)));
    const auto copy = [&](const ID<ClipboardItem> &item) {
        return outcome(engine.perform(
            PasteRequest{item, false, PasteMode::copyOnly, std::nullopt, std::nullopt, URLCleaningMode::automatic}));
    };

    // Two copies, one read each, both made off the GUI thread.
    EXPECT_EQ(copy(small), PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
    EXPECT_EQ(copy(large), PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
    ASSERT_EQ(readers.size(), 2u);
    EXPECT_NE(readers[0], QThread::currentThread());
    EXPECT_NE(readers[1], QThread::currentThread());
    // The small item lands in writes as representations, and the large one in formatWrites as
    // ready-made formats.
    EXPECT_EQ(board->writes.size(), 1u) << "the small item's payload";
    EXPECT_EQ(board->formatWrites.size(), 1u) << "the large item's formats";
    EXPECT_EQ(copyCount(large), 2);

    failing = true;
    testing::LogCapture log(lcPaste());
    // A failed read of the large item writes no formats, touches nothing, and logs one line.
    EXPECT_EQ(copy(large), PasteOutcome::failed());
    EXPECT_EQ(board->formatWrites.size(), 1u);
    EXPECT_EQ(copyCount(large), 2);
    EXPECT_EQ(log.messages(),
              QStringList{"paste: could not load representations for " + large.description()
                          + ": Persistence.PersistenceError.database(description: \"disk I/O error\")"});
}

// A large card focused in the open panel is read ahead, so that Return pastes
// it at once; what is pasted is still the card as it is when Return comes.
TEST_F(PasteEngineTest, ALargeItemReadAheadIsPastedAsItIsWhenThePasteComes)
{
    // Two large items and one small one. Only reads in parts are counted below, and small items
    // are not read that way.
    const QByteArray first(PasteEngine::inlineLoadBytes + 1, 'a');
    const auto large = store(classified({{plainType, first}}));
    const auto other = store(classified({{plainType, QByteArray(PasteEngine::inlineLoadBytes + 1, 'o')}}));
    const auto small = store(classified({{plainType, "small"}}));
    ClipboardRepository watched = repository;
    // Atomic, because reads run on worker threads.
    std::atomic_int reads = 0;
    watched.forEachRepresentationInParts = [&](const ID<ClipboardItem> &item, int parts,
                                               const ClipboardRepository::PartVisitor &visit) {
        ++reads;
        repository.forEachRepresentationInParts(item, parts, visit);
    };
    PasteboardClient live = FakePasteboard::client(board);
    // The live client's format functions, so each format write carries the text and can be checked
    // by its first character and length.
    live.dragFormats = dragFormats;
    live.streamedFormatsInParts = streamedFormatsInParts;
    PasteEngine engine(engineParameters(watched, live, injection(desktop)));
    const auto request = [](const ID<ClipboardItem> &item, bool plainTextOnly = false) {
        return PasteRequest{item,         plainTextOnly, PasteMode::directPaste,
                            std::nullopt, std::nullopt,  URLCleaningMode::automatic};
    };
    // The text written, as its first character and its length.
    const auto pasted = [&](const PasteRequest &made) {
        board->formatWrites.clear();
        EXPECT_EQ(outcome(engine.perform(made)), PasteOutcome::pasted());
        const std::optional<QString> text =
            board->formatWrites.size() == 1 ? board->formatWrites.back().text : std::nullopt;
        return text && !text->isEmpty() ? text->first(1) + QString::number(text->size()) : QString();
    };
    const QString firstText = u"a"_qs + QString::number(first.size());
    const QString editedText = u"e"_qs + QString::number(first.size());
    // The read ahead has begun and handed over what it read: a Return then
    // finds it done (a Return during the read is a case of its own).
    const auto readAhead = [&](int count) {
        // Waits for both the count and the engine's handover: the read may have ended before the
        // engine has taken what it made.
        return QTest::qWaitFor([&] { return reads == count && engine.isReadAheadDone(); });
    };

    // prepare starts reading the item ahead.
    engine.prepare(request(large));
    ASSERT_TRUE(readAhead(1));
    // The paste uses what was read ahead, so no second read is made.
    EXPECT_EQ(pasted(request(large)), firstText);
    EXPECT_EQ(reads, 1) << "taken as it was read ahead";

    // Changed after it was read ahead: pasted as it is now.
    engine.prepare(request(large));
    ASSERT_TRUE(readAhead(2));
    const QString edited = QString(PasteEngine::inlineLoadBytes + 1, u'e');
    // Changed after its read ahead finished. The paste reads it again (the third read) and writes
    // the new text.
    repository.updateText(large, edited);
    EXPECT_EQ(pasted(request(large)), editedText);
    EXPECT_EQ(reads, 3);

    // Another paste of it, another item, or one let go of: read when asked.
    const struct {
        const char *name;
        std::optional<PasteRequest> prepared;
        PasteRequest made;
    } others[] = {
        {"as plain text", request(large, true), request(large)},
        {"another item", request(other), request(large)},
        {"let go of", std::nullopt, request(large)},
    };
    for (const auto &c : others) {
        SCOPED_TRACE(c.name);
        engine.prepare(request(large));
        // The optional overload: nullopt prepares nothing.
        engine.prepare(c.prepared);
        const int before = reads;
        EXPECT_EQ(pasted(c.made), editedText);
        // Between one and three new reads: a read ahead let go of may or may not have run, and the
        // paste reads once.
        EXPECT_LE(reads, before + 3); // what was read ahead, and the paste's own read
        EXPECT_GE(reads, before + 1);
    }

    // A small item is read when it is pasted, in a moment.
    const int before = reads;
    // Preparing and pasting a small item makes no read in parts, so the count is unchanged.
    engine.prepare(request(small));
    EXPECT_EQ(outcome(engine.perform(request(small))), PasteOutcome::pasted());
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "small"}}));
    EXPECT_EQ(reads, before);
}

// Return on a large card still being read ahead sends the key at once: the
// clipboard is taken with the item's types, and its formats follow when the
// read ends, or end with nothing when it fails. A Return after the read
// writes the formats made, as before.
TEST_F(PasteEngineTest, AReturnBeforeTheReadAheadEndsSendsTheKeyAndTheFormatsFollow)
{
    // One byte over inlineLoadBytes, so it is read ahead in parts.
    const QByteArray text(PasteEngine::inlineLoadBytes + 1, 'a');
    const auto large = store(classified({{plainType, text}}));
    // entered counts reads that have begun, open lets them go on, and fail makes them throw once
    // let go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool open = false;
        bool fail = false;
    };
    const auto gate = std::make_shared<Gate>();
    ClipboardRepository held = repository;
    // Each read waits at the gate under the mutex. A failing read throws inside the locked block,
    // and unique_lock releases the mutex as the exception leaves it.
    held.forEachRepresentationInParts = [this, gate](const ID<ClipboardItem> &item, int parts,
                                                     const ClipboardRepository::PartVisitor &visit) {
        {
            std::unique_lock lock(gate->mutex);
            ++gate->entered;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
            if (gate->fail)
                throw PersistenceError::database(QStringLiteral("disk I/O error"));
        }
        repository.forEachRepresentationInParts(item, parts, visit);
    };
    // Counts the formats made by the live streaming function; a read that throws leaves the count
    // unchanged.
    std::atomic_int made = 0;
    PasteboardClient live = FakePasteboard::client(board);
    live.streamedFormatsInParts = [&made](qint64 bytes, int parts,
                                          const std::function<void(const PasteboardClient::PartSink &)> &payload,
                                          const std::shared_ptr<PasteboardFormatsInProgress> &shown) {
        PasteboardFormats formats = streamedFormatsInParts(bytes, parts, payload, shown);
        ++made;
        return formats;
    };
    PasteEngine engine(engineParameters(held, live, injection(desktop)));
    const PasteRequest request = directPaste(large);
    const auto entered = [&](int count) {
        return QTest::qWaitFor([&] {
            const std::lock_guard lock(gate->mutex);
            return gate->entered == count;
        });
    };
    const auto setGate = [&](bool open, bool fail) {
        const std::lock_guard lock(gate->mutex);
        gate->open = open;
        gate->fail = fail;
        gate->changed.notify_all();
    };

    // The same Return during a held read, first with a read that ends and then with one that
    // fails.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the read fails" : "the read ends");
        board->laterWrites.clear();
        desktop->calls.clear();
        // Closed before prepare, so the read ahead stops at the gate and the paste comes while it
        // is still held.
        setGate(false, fails);
        const int before = gate->entered;
        engine.prepare(request);
        ASSERT_TRUE(entered(before + 1));
        // Pasted while the read is held. The key is sent at once, and the clipboard gets a later
        // write holding the item's types and a future of its formats.
        EXPECT_EQ(outcome(engine.perform(request)), PasteOutcome::pasted());
        EXPECT_TRUE(desktop->calls.contains("postCommandV(ctrlV)"));
        ASSERT_EQ(board->laterWrites.size(), 1u);
        EXPECT_EQ(board->laterWrites[0].types, QList<QString>{plainType});
        const QFuture<std::optional<PasteboardFormats>> formats = board->laterWrites[0].formats;
        EXPECT_FALSE(formats.isFinished()) << "the key is sent before the formats are made";
        EXPECT_TRUE(board->formatWrites.empty());

        testing::LogCapture log(lcPaste());
        setGate(true, fails);
        ASSERT_TRUE(QTest::qWaitFor([&] { return formats.isFinished(); }));
        // An empty optional when the formats end with nothing.
        const std::optional<PasteboardFormats> written = finishedResult(formats).value_or(std::nullopt);
        if (fails) {
            EXPECT_FALSE(written);
            // A failed read ends the formats with nothing and logs one line.
            EXPECT_EQ(log.messages().size(), 1);
        } else {
            ASSERT_TRUE(written);
            EXPECT_EQ(written->text, QString::fromLatin1(text));
        }
        // The paste waited for the read already running and started no read of its own.
        EXPECT_EQ(gate->entered, before + 1) << "read once";
    }

    // Return after the read ended: its formats are written.
    board->laterWrites.clear();
    // Opened before prepare, so the third read runs through at once.
    setGate(true, false);
    const int madeBefore = made;
    engine.prepare(request);
    // The read has made its formats and handed them over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.isReadAheadDone(); }));
    EXPECT_EQ(made, madeBefore + 1);
    EXPECT_EQ(outcome(engine.perform(request)), PasteOutcome::pasted());
    // The formats were ready before the paste, so they are written directly and no later write is
    // made.
    EXPECT_TRUE(board->laterWrites.empty());
    ASSERT_EQ(board->formatWrites.size(), 1u);
    EXPECT_EQ(board->formatWrites[0].text, QString::fromLatin1(text));
    // One read for each of the two rounds and one for this read ahead.
    EXPECT_EQ(gate->entered, 3);
}

// Return on a file list still being read ahead: what its read has made so
// far shows where the clipboard takes it from (a reader gets it at once),
// the first of the whole list's bytes; the whole list ends the showing, and
// the paste is logged as sent with its formats to follow, not as pasted.
TEST_F(PasteEngineTest, AReturnDuringTheReadAheadShowsTheListAsItIsRead)
{
    const QString fileType = QString(PasteboardTypeID::fileURL);
    QList<RawRepresentation> files;
    QByteArray uriList;
    // 6000 file URIs. uriList is the text/uri-list the clipboard should hold, each URI followed by
    // CRLF.
    for (int i = 0; i < 6000; ++i) {
        const QByteArray uri = "file:///tmp/shown%20as%20read/" + QByteArray::number(i);
        files.append({fileType, uri});
        uriList += uri + "\r\n";
    }
    // A history on disk: the read's transaction keeps no write (the item's
    // mark) waiting.
    const ClipboardRepository onDisk = ClipboardRepository::live(AppDatabase::appDatabase(false));
    const auto list =
        onDisk.upsertByHash(classified(files), std::nullopt, QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    // The read stops half way until the test lets it go on.
    std::binary_semaphore halfway(0);
    std::binary_semaphore goOn(0);
    ClipboardRepository held = onDisk;
    held.forEachRepresentationInParts = [&onDisk, &halfway, &goOn](const ID<ClipboardItem> &item, int parts,
                                                                   const ClipboardRepository::PartVisitor &visit) {
        int rows = 0;
        // The same database is read, with a visitor that stops once before passing its rows on.
        onDisk.forEachRepresentationInParts(item, parts, [&](int part, const QString &uti, QByteArrayView bytes) {
            if (rows++ == 3000) {
                halfway.release();
                goOn.acquire();
            }
            visit(part, uti, bytes);
        });
    };
    PasteboardClient live = FakePasteboard::client(board);
    live.streamedFormatsInParts = streamedFormatsInParts;
    PasteEngine engine(engineParameters(held, live, injection(desktop)));
    const PasteRequest request = directPaste(list);
    engine.prepare(request);
    // Blocks until the read ahead is half way, so the Return below lands during it.
    halfway.acquire();

    testing::LogCapture log(lcPaste());
    // The paste is pasted, but the log line says its formats follow.
    EXPECT_EQ(outcome(engine.perform(request)), PasteOutcome::pasted());
    EXPECT_TRUE(log.messages().contains(u"paste: Ctrl+V posted; the formats follow as they are read"_qs))
        << log.messages().join(u'\n').toStdString();
    ASSERT_EQ(board->laterWrites.size(), 1u);
    // The formats in progress, which a reader can take bytes from while they are being made.
    const std::shared_ptr<PasteboardFormatsInProgress> shown = board->laterWrites[0].shown;
    ASSERT_TRUE(shown);
    QByteArray sofar(uriList.size(), Qt::Uninitialized);
    // Asking for the whole list's size from offset 0 returns only what has been made so far: count
    // is above 0 and below the full size, the state is still making, and the bytes are the start
    // of the list.
    const PasteboardFormatsInProgress::Read read = shown->read(u"text/uri-list"_qs, 0, sofar.size(), sofar.data());
    EXPECT_EQ(read.state, PasteboardFormatsInProgress::State::making);
    EXPECT_GT(read.count, 0);
    EXPECT_LT(read.count, uriList.size());
    EXPECT_TRUE(uriList.startsWith(sofar.left(read.count)));

    // Letting the read go on finishes the formats. The state becomes taken, and text/uri-list
    // comes first and equals the whole list.
    goOn.release();
    const QFuture<std::optional<PasteboardFormats>> formats = board->laterWrites[0].formats;
    ASSERT_TRUE(QTest::qWaitFor([&] { return formats.isFinished(); }));
    EXPECT_EQ(shown->state(), PasteboardFormatsInProgress::State::taken);
    const std::optional<PasteboardFormats> whole = finishedResult(formats).value_or(std::nullopt);
    ASSERT_TRUE(whole);
    ASSERT_FALSE(whole->formats.isEmpty());
    EXPECT_EQ(whole->formats[0].first, u"text/uri-list"_qs);
    EXPECT_TRUE(whole->formats[0].second == uriList);
}

// A long item is read in parts at once, each from a thread of its own: it is
// pasted whole and in order, or, when a part fails, not at all.
TEST_F(PasteEngineTest, ALongItemReadInPartsIsPastedWholeOrNotAtAll)
{
    // An html row over partBytes and 1000 file rows, enough to be read in several parts.
    QList<RawRepresentation> content{{htmlType, "<p>" + QByteArray(PasteEngine::partBytes, 'h') + "</p>"}};
    for (int i = 0; i < 1000; ++i)
        content.append({QString(PasteboardTypeID::fileURL), "file:///tmp/" + QByteArray::number(i)});
    const auto list = store(classified(content));
    // The formats made from one read of all rows: what the read in parts must match.
    const PasteboardFormats whole = streamedFormats(
        0, [&](const PasteboardClient::RepresentationSink &add) { repository.forEachRepresentation(list, add); });
    ClipboardRepository parted = repository;
    std::atomic_int failingPart = -1;
    std::atomic_int partsAsked = 0;
    // The rows shared out in order, each part on a thread of its own.
    parted.forEachRepresentationInParts = [&](const ID<ClipboardItem> &item, int parts,
                                              const ClipboardRepository::PartVisitor &visit) {
        partsAsked = parts;
        QList<RawRepresentation> rows;
        repository.forEachRepresentation(item, [&](const QString &uti, QByteArrayView bytes) {
            rows.append({uti, bytes.toByteArray()});
        });
        std::vector<std::thread> threads;
        std::atomic_bool failed = false;
        for (int part = 0; part < parts; ++part) {
            threads.emplace_back([&, part] {
                const qsizetype from = rows.size() * part / parts;
                const qsizetype to = rows.size() * (part + 1) / parts;
                for (qsizetype i = from; i < to; ++i) {
                    // The failing part visits only its first row and then stops. After all threads
                    // are joined the whole read throws, so a partial read ends as a failure.
                    if (part == failingPart && i > from) {
                        failed = true;
                        return;
                    }
                    visit(part, rows[i].uti, rows[i].data);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        if (failed)
            throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    PasteboardClient live = FakePasteboard::client(board);
    live.streamedFormatsInParts = streamedFormatsInParts;
    PasteEngine engine(engineParameters(parted, live, injection(desktop)));
    const auto copy = [&] {
        return outcome(engine.perform(
            PasteRequest{list, false, PasteMode::copyOnly, std::nullopt, std::nullopt, URLCleaningMode::automatic}));
    };

    EXPECT_EQ(copy(), PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
    // The engine asks for readParts parts.
    EXPECT_EQ(partsAsked, PasteEngine::readParts);
    ASSERT_EQ(board->formatWrites.size(), 1u);
    const PasteboardFormats &written = board->formatWrites.back();
    EXPECT_EQ(written.text, whole.text);
    // The formats are equal and in the same order, even though the parts arrived from concurrent
    // threads.
    EXPECT_TRUE(written.formats == whole.formats) << "the formats whole and in order";
    EXPECT_EQ(written.listText, whole.listText);

    // Failing the first part and the last part each end the copy failed, with no new format write
    // and one log line.
    for (const int part : {0, PasteEngine::readParts - 1}) {
        SCOPED_TRACE(part);
        failingPart = part;
        testing::LogCapture log(lcPaste());
        EXPECT_EQ(copy(), PasteOutcome::failed());
        EXPECT_EQ(board->formatWrites.size(), 1u) << "nothing written";
        EXPECT_EQ(log.messages().size(), 1);
    }
}

// What the clipboard gets for a large item, through the live clipboard's own
// mapping: every pasted representation byte for byte (a file list as one
// text/uri-list, its entries in the order they were copied), the other
// formats in type order whatever order they were stored in.
TEST_F(PasteEngineTest, ALargeItemsFormatsHoldWhatIsPastedByteForByte)
{
    const QString fileType = QString(PasteboardTypeID::fileURL);
    const QString rtfType = QString(PasteboardTypeID::rtf);
    const QString tiffType = QString(PasteboardTypeID::tiff);
    QList<RawRepresentation> files;
    QByteArray uriList;
    QByteArray paths;
    // 5000 files copied in descending order, so the expected list keeps the copy order rather than
    // a sorted one. The paths contain a space, which QUrl percent-encodes.
    for (int i = 4999; i >= 0; --i) {
        const QByteArray path = "/tmp/a folder/file-" + QByteArray::number(i).rightJustified(5, '0') + ".txt";
        const QByteArray uri = QUrl::fromLocalFile(QString::fromUtf8(path)).toEncoded();
        files.append({fileType, uri});
        uriList += uri + "\r\n";
        paths += path + '\n';
    }
    // The rtf and png each run over inlineLoadBytes, which puts those items on the large path. The
    // html and tiff are small.
    const QByteArray rtf = "{\\rtf1 " + QByteArray(PasteEngine::inlineLoadBytes, 'r') + "}";
    const QByteArray html = "<p>" + QByteArray(1000, 'h') + "</p>";
    const QByteArray png = "\x89PNG" + QByteArray(PasteEngine::inlineLoadBytes, 'p');
    const QByteArray tiff = "II*" + QByteArray(1000, 't');

    // Puts one representation before the others.
    const auto withFirst = [](QList<RawRepresentation> representations, const RawRepresentation &first) {
        representations.prepend(first);
        return representations;
    };
    const ID<ClipboardItem> fileList = store(classified(files));
    // The html, then the paths as plain text, then the file URIs.
    const ID<ClipboardItem> filesWithText =
        store(classified(withFirst(withFirst(files, {plainType, paths}), {htmlType, html})));
    const ID<ClipboardItem> richText = store(classified({{rtfType, rtf}, {htmlType, html}, {plainType, "rich words"}}));
    const ID<ClipboardItem> picture = store(classified({{tiffType, tiff}, {pngType, png}}));
    // Stores a thumbnail, which the expected picture formats must leave out.
    ASSERT_TRUE(repository.storeImageThumbnail(picture, "thumbnail"));

    const std::optional<QString> noText;
    const QString pathsText = QString::fromUtf8(paths);
    // A list without a text of its own: its text, made with it.
    const QByteArray listText = X11ClipboardMapping::uriListText(uriList);
    // A "copy" line followed by the URIs joined with LF. chopped(1) drops the last newline.
    const std::pair<QString, QByteArray> copiedFiles{QStringLiteral("x-special/gnome-copied-files"),
                                                     "copy\n" + QByteArray(uriList).replace("\r\n", "\n").chopped(1)};
    // A file list keeps its file formats even as plain text. The rtf goes out under two types.
    // Other formats are in type order whatever order they were stored in. A picture as plain text
    // has nothing to paste.
    const struct {
        const char *name;
        ID<ClipboardItem> item;
        bool plainTextOnly;
        std::optional<PasteboardFormats> expected; // nothing: nothing to paste
    } cases[] = {
        {"a file list", fileList, false,
         PasteboardFormats{noText, {{"text/uri-list", uriList}, copiedFiles}, listText}},
        {"a file list as plain text", fileList, true,
         PasteboardFormats{noText, {{"text/uri-list", uriList}, copiedFiles}, listText}},
        {"files with their paths and a page", filesWithText, false,
         PasteboardFormats{pathsText, {{"text/html", html}, {"text/uri-list", uriList}, copiedFiles}, {}}},
        {"files with their paths, as plain text", filesWithText, true,
         PasteboardFormats{pathsText, {{"text/uri-list", uriList}, copiedFiles}, {}}},
        {"rich text stored before its page", richText, false,
         PasteboardFormats{
             QStringLiteral("rich words"), {{"text/html", html}, {"text/rtf", rtf}, {"application/rtf", rtf}}, {}}},
        {"rich text as plain text", richText, true, PasteboardFormats{QStringLiteral("rich words"), {}, {}}},
        {"a picture, without its thumbnail", picture, false,
         PasteboardFormats{noText, {{"image/png", png}, {"image/tiff", tiff}}, {}}},
        {"a picture as plain text", picture, true, std::nullopt},
    };
    PasteboardClient live = FakePasteboard::client(board);
    live.dragFormats = dragFormats;
    live.streamedFormatsInParts = streamedFormatsInParts;
    PasteEngine engine(engineParameters(repository, live, injection(desktop)));
    testing::LogCapture log(lcPaste());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        board->formatWrites.clear();
        board->writes.clear();
        const PasteOutcome pasted = outcome(engine.perform(PasteRequest{
            c.item, c.plainTextOnly, PasteMode::copyOnly, std::nullopt, std::nullopt, URLCleaningMode::automatic}));
        if (!c.expected) {
            EXPECT_EQ(pasted, PasteOutcome::failed());
            EXPECT_TRUE(board->formatWrites.empty() && board->writes.empty());
            continue;
        }
        EXPECT_EQ(pasted, PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
        ASSERT_EQ(board->formatWrites.size(), 1u);
        const PasteboardFormats &written = board->formatWrites.back();
        EXPECT_EQ(written.text, c.expected->text);
        // QByteArray's == treats null and empty as equal, so nullness is compared separately.
        EXPECT_TRUE(written.listText == c.expected->listText
                    && written.listText.isNull() == c.expected->listText.isNull())
            << written.listText.size() << " bytes of list text, " << c.expected->listText.size() << " expected";
        ASSERT_EQ(written.formats.size(), c.expected->formats.size());
        for (qsizetype i = 0; i < written.formats.size(); ++i) {
            EXPECT_EQ(written.formats[i].first, c.expected->formats[i].first);
            // Compared with == and a size message, so a mismatch prints sizes rather than the
            // bytes.
            EXPECT_TRUE(written.formats[i].second == c.expected->formats[i].second)
                << written.formats[i].first.toStdString() << ": " << written.formats[i].second.size() << " bytes, "
                << c.expected->formats[i].second.size() << " expected";
        }
    }
}

// The item is marked used once the clipboard holds it, at the time of the
// write: an open panel does not move the card while a large item is still
// being turned into formats, and a paste that fails moves nothing.
TEST_F(PasteEngineTest, TheItemIsMarkedUsedOnlyOnceWrittenAtTheTimeOfTheWrite)
{
    // Large, so it goes through streamedFormatsInParts, which the gate below holds.
    const auto large = store(classified({{plainType, QByteArray(PasteEngine::inlineLoadBytes + 1, 'x')}}));
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        bool fail = false;
    };
    const auto gate = std::make_shared<Gate>();
    PasteboardClient held = FakePasteboard::client(board);
    // Waits at the gate. On fail it throws bad_alloc; otherwise it consumes the payload with a
    // visitor that drops every row and returns empty formats.
    held.streamedFormatsInParts = [gate](qint64, int,
                                         const std::function<void(const PasteboardClient::PartSink &)> &payload,
                                         const std::shared_ptr<PasteboardFormatsInProgress> &) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        if (gate->fail)
            throw std::bad_alloc();
        payload([](int, const QString &, QByteArrayView) {});
        return PasteboardFormats();
    };
    const QDateTime started(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    // Four seconds after started. The clock is moved to it while the formats are held, to show
    // which time is marked.
    const QDateTime written(QDate(2026, 3, 1), QTime(8, 0, 4), Qt::UTC);
    QDateTime now = started;
    PasteEngine::Parameters parameters = engineParameters(repository, held, injection(desktop));
    parameters.now = [&now] { return now; };
    PasteEngine slow(parameters);
    std::atomic<int> commits = 0;
    // Counts repository changes, so a touch made too early or a touch on a failed paste would
    // show.
    const ObservationHandle observation = repository.observeChanges([&] { ++commits; });
    const auto copy = [&] {
        return slow.perform(
            PasteRequest{large, false, PasteMode::copyOnly, std::nullopt, std::nullopt, URLCleaningMode::automatic});
    };
    // Waits until the streaming has begun, then resets entered for the next copy and lets this one
    // go.
    const auto release = [&](bool fail) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const std::lock_guard lock(gate->mutex);
            return gate->entered;
        }));
        const std::lock_guard lock(gate->mutex);
        gate->entered = false;
        gate->open = true;
        gate->fail = fail;
        gate->changed.notify_all();
    };

    // Failing while its formats are made (out of memory): nothing written,
    // nothing marked.
    testing::LogCapture log(lcPaste());
    // Fails while its formats are made: no write, no commit, count still 1.
    const QFuture<PasteOutcome> failing = copy();
    release(/*fail=*/true);
    EXPECT_EQ(outcome(failing), PasteOutcome::failed());
    EXPECT_TRUE(board->formatWrites.empty());
    EXPECT_EQ(commits.load(), 0);
    EXPECT_EQ(copyCount(large), 1);

    // Held while its formats are made: nothing is marked yet.
    {
        const std::lock_guard lock(gate->mutex);
        // open stays true after a release, so it is closed again before the next copy.
        gate->open = false;
    }
    const QFuture<PasteOutcome> paste = copy();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::lock_guard lock(gate->mutex);
        return gate->entered;
    }));
    EXPECT_EQ(commits.load(), 0);
    EXPECT_EQ(copyCount(large), 1);
    // Moved after the formats began but before the write. lastCopiedAt then shows that the time is
    // read at the write, not when the paste started.
    now = written;
    release(/*fail=*/false);
    EXPECT_EQ(outcome(paste), PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled()));
    EXPECT_EQ(board->formatWrites.size(), 1u);
    // Exactly one commit, made after the write.
    EXPECT_EQ(commits.load(), 1);
    EXPECT_EQ(copyCount(large), 2);
    EXPECT_EQ(repository.item(large)->lastCopiedAt, written);
}

// A mark that fails is logged; the paste goes on as it would have.
TEST_F(PasteEngineTest, AFailedMarkLeavesThePasteAsItWas)
{
    const auto item = store(classified({{plainType, "hello"}}));
    ClipboardRepository broken = repository;
    // Only touch throws; the representations load as usual.
    broken.touch = [](const ID<ClipboardItem> &, const QDateTime &) {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    PasteEngine failing(engineParameters(broken, pasteboard(), injection(desktop)));
    // The fixture's connection is to its own engine only, so this engine's willPost is connected
    // here.
    QObject::connect(&failing, &PasteEngine::willPost, [this] { desktop->calls << "willPost"; });
    testing::LogCapture log(lcPaste());
    // The paste ends pasted and the key is sent. Only the count is left unchanged, and a line is
    // logged.
    EXPECT_EQ(outcome(failing.perform(directPaste(item))), PasteOutcome::pasted());
    EXPECT_EQ(written(), (QList<RawRepresentation>{{plainType, "hello"}}));
    EXPECT_EQ(desktop->calls, (QStringList{"trusted?", "secureInput?", "willPost", "postCommandV(ctrlV)"}));
    EXPECT_EQ(copyCount(item), 1);
    EXPECT_TRUE(log.messages().contains("paste: touch failed for " + item.description()
                                        + ": Persistence.PersistenceError.database(description: \"disk I/O error\")"))
        << log.messages().join('\n').toStdString();
}

// An operation left out of the parameters stops the program when the engine
// is made, naming it, rather than at the first paste.
TEST_F(PasteEngineTest, AnOperationLeftEmptyStopsTheProgramAtConstructionNamingIt)
{
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    // Q_ASSERT does nothing when assertions are compiled out, so there is nothing to die on.
    GTEST_SKIP() << "assertions are off in this build";
#endif
    // The threadsafe style runs the death statement in a freshly started copy of the test binary,
    // needed once Qt or the engine have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PasteEngine::Parameters parameters = engineParameters(repository, pasteboard(), injection(desktop));
    // An empty std::function. The engine's construction must stop, with a message naming this
    // field.
    parameters.preferences = {};
    EXPECT_DEATH(PasteEngine{parameters}, "parameters.preferences");
}

TEST_F(PasteEngineTest, TheKeystrokeRunsOffTheGuiThreadAndTheNextPasteWaitsForIt)
{
    // A keystroke that blocks until the test lets it go, as the wait for the
    // window manager can.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    PasteInjectionClient blocking = injection(desktop);
    // Blocks until open, then logs the call without the keystroke's name.
    blocking.postCommandV = [desktop = desktop, gate](PasteKeystroke) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        desktop->calls << "postCommandV";
    };
    PasteEngine slow(engineParameters(repository, pasteboard(), blocking));
    QObject::connect(&slow, &PasteEngine::willPost, [this] { desktop->calls << "willPost"; });
    const auto first = store(classified({{plainType, "first"}}));
    const auto second = store(classified({{plainType, "second"}}));

    // The first paste reaches the keystroke, which blocks on a worker thread.
    const QFuture<PasteOutcome> firstPaste = slow.perform(directPaste(first));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::lock_guard lock(gate->mutex);
        return gate->entered;
    }));
    // The second paste is queued behind the first: it has not written to the clipboard yet.
    const QFuture<PasteOutcome> secondPaste = slow.perform(directPaste(second));
    EXPECT_FALSE(firstPaste.isFinished());
    EXPECT_EQ(board->writes.size(), 1u) << "the second paste has not begun";

    // The GUI thread's event loop runs while the keystroke blocks.
    bool ticked = false;
    // The timer can only fire if the GUI thread's event loop is free while the keystroke blocks.
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }));
    EXPECT_FALSE(firstPaste.isFinished());
    EXPECT_EQ(board->writes.size(), 1u);

    {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    }
    // Opening the gate finishes the first paste. The second then runs in full: its checks, write
    // and keystroke all come after the first paste's keystroke, as the log order shows.
    EXPECT_EQ(outcome(firstPaste), PasteOutcome::pasted());
    EXPECT_EQ(outcome(secondPaste), PasteOutcome::pasted());
    ASSERT_EQ(board->writes.size(), 2u);
    EXPECT_EQ(board->writes[1].representations, (QList<RawRepresentation>{{plainType, "second"}}));
    EXPECT_EQ(desktop->calls, (QStringList{"trusted?", "secureInput?", "willPost", "postCommandV", "trusted?",
                                           "secureInput?", "willPost", "postCommandV"}));
}

} // namespace
} // namespace quorin
