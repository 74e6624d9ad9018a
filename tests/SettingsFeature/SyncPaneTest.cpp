#include "FakeSyncEngine.h"
#include "SettingsFixture.h"

#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SwitchToggle.h"
#include "SettingsFeature/SyncPane.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/SyncServerAddress.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;
using Color = SyncStatusLine::Color;

// A Sync pane over the real service, whose engines the test steers.
struct PaneRig {
    // `keyKept`: this computer has set sync up before.
    explicit PaneRig(bool keyKept = false)
    {
        if (keyKept)
            fixture.keyring->storeKey(RecordKey::derive(QStringLiteral("old passphrase"), RecordKey::randomSalt(),
                                                        PassphraseLimits{1, 8192}));
        fixture.makeEngine = [this] { return engines.make(); };
        model = fixture.makeModel();
        pane = std::make_unique<SyncPane>(fixture.context(model.get()));
        pane->show();
    }
    ~PaneRig()
    {
        pane.reset();
        fixture.sync->stopEngine();
    }

    SyncService &service() const { return *fixture.sync; }
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    void start()
    {
        service().setEnabled(true);
        deliver();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engines.last() && engines.last()->startPending(); }, 30000));
    }
    void activate()
    {
        start();
        engines.last()->releaseStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return service().isActive(); }, 30000));
    }
    void fail(const QString &text)
    {
        engines.failNext = SyncActivationError::missingEntitlement(text);
        service().setEnabled(true);
        deliver();
        // The engine is built on the service's pool.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service().state().is(SyncState::Case::failed); }, 30000));
    }

    QColor textColor() const { return pane->statusText()->palette().color(QPalette::WindowText); }

    SettingsFixture fixture;
    FakeSyncEngines engines;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SyncPane> pane;
};

struct StateCase {
    const char *name;
    std::function<void(PaneRig &)> reach;
    std::optional<QString> symbol; // none: the busy indicator
    QString text;
    Color color;
    bool retry;
    bool syncEnabled;
    bool toggleOn;
    bool serverEditable;
};

TEST(SyncPane, EachStateAndActivityShowsItsLineAndControls)
{
    const QString failure = QStringLiteral("Sync is not set up. Enter the address of your PostgreSQL server above.");
    const QList<StateCase> cases = {
        {"off", [](PaneRig &) {}, u"icloud.slash"_qs, u"Sync is off."_qs, Color::secondary, false, false, false, true},
        {"starting", [](PaneRig &rig) { rig.start(); }, std::nullopt, u"Starting sync…"_qs, Color::secondary, false,
         false, true, false},
        {"active and idle", [](PaneRig &rig) { rig.activate(); }, u"checkmark.icloud"_qs,
         u"Syncing with the server."_qs, Color::teal, false, true, true, false},
        {"sending and fetching: sending wins",
         [](PaneRig &rig) {
             rig.activate();
             rig.engines.last()->setActivity(true, true, u"no route to host"_qs);
         },
         u"checkmark.icloud"_qs, u"Syncing with the server — sending changes…"_qs, Color::teal, false, true, true,
         false},
        {"fetching after a failed attempt: fetching wins",
         [](PaneRig &rig) {
             rig.activate();
             rig.engines.last()->setActivity(false, true, u"no route to host"_qs);
         },
         u"checkmark.icloud"_qs, u"Syncing with the server — fetching changes…"_qs, Color::teal, false, true, true,
         false},
        {"the last attempt failed",
         [](PaneRig &rig) {
             rig.activate();
             rig.engines.last()->setActivity(false, false, u"could not connect to the server"_qs);
         },
         u"exclamationmark.icloud"_qs,
         u"Sync is retrying — the last attempt failed: could not connect to the server"_qs, Color::warning, false, true,
         true, false},
        {"failed", [&](PaneRig &rig) { rig.fail(failure); }, u"exclamationmark.icloud"_qs, failure, Color::red, true,
         false, false, true},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        PaneRig rig;
        c.reach(rig);
        const SyncPane &pane = *rig.pane;
        EXPECT_EQ(pane.statusSymbol()->isVisible(), c.symbol.has_value());
        EXPECT_EQ(pane.busyIndicator()->isVisible(), !c.symbol.has_value());
        EXPECT_EQ(pane.statusSymbol()->property("symbol").toString(), c.symbol.value_or(QString()));
        EXPECT_EQ(pane.statusText()->text(), c.text);
        EXPECT_EQ(rig.textColor(), SyncStatusLine::colorOf(c.color, pane.palette()));
        EXPECT_EQ(pane.retryButton()->isVisible(), c.retry);
        EXPECT_EQ(pane.syncButton()->isEnabled(), c.syncEnabled);
        EXPECT_EQ(pane.toggle()->isChecked(), c.toggleOn);
        EXPECT_EQ(pane.serverField()->isEnabled(), c.serverEditable);
    }
    // The four colours differ.
    const QPalette palette;
    EXPECT_NE(SyncStatusLine::colorOf(Color::warning, palette), SyncStatusLine::colorOf(Color::red, palette));
    EXPECT_NE(SyncStatusLine::colorOf(Color::teal, palette), SyncStatusLine::colorOf(Color::secondary, palette));
}

TEST(SyncPane, TheToggleRetryAndSyncCallTheService)
{
    PaneRig rig;
    QTest::mouseClick(rig.pane->toggle(), Qt::LeftButton);
    EXPECT_TRUE(rig.pane->toggle()->isChecked()); // on at once; the service starts from the event loop
    PaneRig::deliver();
    EXPECT_EQ(rig.service().state(), SyncState::starting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last() && rig.engines.last()->startPending(); }, 30000));
    QTest::mouseClick(rig.pane->toggle(), Qt::LeftButton);
    EXPECT_EQ(rig.service().state(), SyncState::off()); // at once
    EXPECT_FALSE(rig.pane->toggle()->isChecked());
    EXPECT_EQ(rig.engines.last()->stops(), 1);

    rig.fail(u"refused"_qs);
    ASSERT_TRUE(rig.pane->retryButton()->isVisible());
    QTest::mouseClick(rig.pane->retryButton(), Qt::LeftButton);
    PaneRig::deliver();
    EXPECT_EQ(rig.service().state(), SyncState::starting());
    EXPECT_EQ(rig.pane->statusText()->text(), u"Starting sync…"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last()->startPending(); }, 30000));
    rig.engines.last()->releaseStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service().isActive(); }, 30000));

    rig.fixture.clock->advance(2h);
    QTest::mouseClick(rig.pane->syncButton(), Qt::LeftButton);
    PaneRig::deliver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last()->syncPending(); }, 30000));
    rig.engines.last()->releaseSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.fixture.settings.lastSyncAt().get().has_value(); }, 30000));
    // The line follows the stored date at once.
    EXPECT_EQ(rig.pane->lastSyncText()->text(), u"Last sync: now"_qs);
}

// Types `text` into the passphrase row (or the confirmation row) and leaves
// it, as Return does.
void typePassphrase(PaneRig &rig, const QString &text, bool again = false)
{
    QLineEdit *field = again ? rig.pane->confirmationField() : rig.pane->passphraseField();
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

TEST(SyncPane, ThePassphraseIsTypedWhileOffOrFailedAndKeptOnlyUntilTheNextStart)
{
    PaneRig rig;
    SyncKeyring &keyring = *rig.fixture.keyring;
    QLineEdit *field = rig.pane->passphraseField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->placeholderText(), u"Not set"_qs);

    typePassphrase(rig, u"first secret"_qs);
    EXPECT_TRUE(field->text().isEmpty()) << "never kept in the field";
    ASSERT_TRUE(keyring.pending());
    EXPECT_EQ(keyring.pending()->passphrase, u"first secret"_qs);
    EXPECT_FALSE(keyring.pending()->reset);
    EXPECT_EQ(field->placeholderText(), u"Entered"_qs);
    EXPECT_EQ(rig.service().state(), SyncState::off()) << "used when sync is switched on";

    rig.start();
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(rig.pane->resetEncryptionButton()->isEnabled());
    rig.engines.last()->releaseStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service().isActive(); }, 30000));

    // Refused: the passphrase can be typed again.
    QTest::mouseClick(rig.pane->toggle(), Qt::LeftButton);
    rig.fail(u"Sync could not start. The sync passphrase is wrong."_qs);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(rig.pane->resetEncryptionButton()->isEnabled());
}

// A computer joining the others: its first passphrase is refused. The one
// typed next waits for the user, who starts sync with the switch or Retry,
// and the switch then does what the user clicks it for.
TEST(SyncPane, AfterARefusedPassphraseOnlyTheSwitchOrRetryStartsSyncAgain)
{
    const struct {
        const char *how;
        std::function<QAbstractButton *(const SyncPane &)> control;
    } starts[] = {
        {"the switch", [](const SyncPane &pane) { return pane.toggle(); }},
        {"Retry", [](const SyncPane &pane) { return pane.retryButton(); }},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.how);
        PaneRig rig;
        SyncKeyring &keyring = *rig.fixture.keyring;
        typePassphrase(rig, u"wrong secret"_qs);
        // What the start's look at the server found: another computer's key.
        keyring.noteServerKey(true);
        rig.fail(u"Sync could not start. The sync passphrase is wrong. Enter the passphrase you set on your other "
                 "computer."_qs);
        keyring.clearPending();
        const std::shared_ptr<FakeSyncEngine> refused = rig.engines.last();

        typePassphrase(rig, u"right secret"_qs);
        EXPECT_EQ(keyring.pending()->passphrase, u"right secret"_qs);
        QTest::qWait(50);
        EXPECT_TRUE(rig.service().state().is(SyncState::Case::failed)) << "nothing starts by itself";
        EXPECT_EQ(rig.engines.last(), refused);
        EXPECT_FALSE(rig.pane->toggle()->isChecked());
        EXPECT_TRUE(rig.pane->retryButton()->isVisible());
        EXPECT_EQ(rig.pane->passphraseNote()->text(), u"Sync uses it when it starts."_qs)
            << "nothing to confirm on a computer that joins";

        QTest::mouseClick(start.control(*rig.pane), Qt::LeftButton);
        PaneRig::deliver();
        EXPECT_EQ(rig.service().state(), SyncState::starting());
        EXPECT_TRUE(rig.pane->toggle()->isChecked());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engines.last() != refused && rig.engines.last()->startPending(); },
                                    30000));
        rig.engines.last()->releaseStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service().isActive(); }, 30000));
        EXPECT_TRUE(rig.pane->toggle()->isChecked());

        // The switch's next click turns sync off, as the user means it to.
        QTest::mouseClick(rig.pane->toggle(), Qt::LeftButton);
        EXPECT_EQ(rig.service().state(), SyncState::off());
        EXPECT_FALSE(rig.pane->toggle()->isChecked());
    }
}

TEST(SyncPane, TheStatusCountsTheRecordsSkippedBecauseTheyDidNotOpen)
{
    PaneRig rig;
    rig.activate();
    rig.fixture.keyring->recordSkipped(u"a:clipboardItems"_qs);
    rig.fixture.keyring->recordSkipped(u"b:clipboardItems"_qs);
    rig.fixture.keyring->recordSkipped(u"a:clipboardItems"_qs);
    rig.engines.last()->setActivity(false, true, std::nullopt);
    rig.engines.last()->setActivity(false, false, std::nullopt);
    EXPECT_EQ(rig.pane->statusText()->text(),
              u"Syncing with the server. 2 records did not open with your passphrase and were skipped."_qs);
}

TEST(SyncPane, TheStatusCountsTheRecordsThatCouldNotBeSentAndTheLastSyncFollowsTheEngine)
{
    PaneRig rig;
    rig.activate();
    EXPECT_EQ(rig.pane->lastSyncText()->text(), u"Last sync: never"_qs);
    rig.engines.last()->completeExchange(2);
    EXPECT_EQ(rig.pane->statusText()->text(),
              u"Syncing with the server. 2 records could not be sent and stay on this computer."_qs);
    EXPECT_EQ(rig.pane->lastSyncText()->text(), u"Last sync: now"_qs);
    EXPECT_EQ(rig.fixture.settings.lastSyncAt().get(), rig.fixture.clock->now());
    rig.fixture.clock->advance(1h);
    rig.engines.last()->completeExchange(0);
    EXPECT_EQ(rig.pane->statusText()->text(), u"Syncing with the server."_qs);
    EXPECT_EQ(rig.fixture.settings.lastSyncAt().get(), rig.fixture.clock->now());
}

// A server put back from a backup brings deleted items back: the status says
// so once, after what it says of the activity, until sync starts again.
TEST(SyncPane, TheStatusSaysOnceThatTheServerWasRestoredUntilSyncStartsAgain)
{
    PaneRig rig;
    rig.activate();
    const QString restored = u" The sync server was restored from an earlier backup: items you deleted since then "
                             u"are back, and you can delete them again."_qs;
    rig.engines.last()->seeServerGoBack();
    EXPECT_EQ(rig.pane->statusText()->text(), u"Syncing with the server."_qs + restored);
    rig.engines.last()->completeExchange(1);
    EXPECT_EQ(rig.pane->statusText()->text(),
              u"Syncing with the server. 1 record could not be sent and stays on this computer."_qs + restored);
    rig.engines.last()->completeExchange(0);
    rig.engines.last()->setActivity(false, true);
    EXPECT_EQ(rig.pane->statusText()->text(), u"Syncing with the server — fetching changes…"_qs + restored);

    rig.service().setEnabled(false);
    PaneRig::deliver();
    rig.activate();
    EXPECT_EQ(rig.pane->statusText()->text(), u"Syncing with the server."_qs);
}

// A new key is made only from a passphrase typed twice, of 8 characters or
// more; a typo or a short one is refused in the pane, before any key.
TEST(SyncPane, ANewKeysPassphraseIsTypedTwiceAndHasEightCharactersOrMore)
{
    PaneRig rig;
    SyncKeyring &keyring = *rig.fixture.keyring;
    EXPECT_FALSE(rig.pane->resetEncryptionButton()->isVisibleTo(rig.pane.get())) << "nothing to reset yet";
    EXPECT_FALSE(rig.pane->passphraseRefusal()->isVisibleTo(rig.pane.get()));

    const struct {
        QString typed;
        QString again;
        QString refusal; // empty: taken
    } cases[] = {
        {u"correct horse"_qs, u"correct hrose"_qs, u"The two passphrases differ."_qs},
        {u"short"_qs, u"short"_qs, u"at least 8 characters"_qs},
        {u"correct horse"_qs, u"correct horse"_qs, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.again.toStdString());
        typePassphrase(rig, c.typed);
        typePassphrase(rig, c.again, true);
        EXPECT_TRUE(rig.pane->confirmationField()->text().isEmpty()) << "never kept in the field";
        EXPECT_EQ(rig.pane->passphraseRefusal()->isVisibleTo(rig.pane.get()), !c.refusal.isEmpty());
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(rig.pane->passphraseRefusal()->text().contains(c.refusal))
                << rig.pane->passphraseRefusal()->text().toStdString();
        }
        EXPECT_EQ(keyring.pending() && keyring.pending()->typedTwice, c.refusal.isEmpty());
    }
    EXPECT_EQ(keyring.pending()->passphrase, u"correct horse"_qs);
}

TEST(SyncPane, ResetEncryptionNeedsTheNewPassphraseTypedTwiceAndAConfirmation)
{
    PaneRig rig(true);
    SyncKeyring &keyring = *rig.fixture.keyring;
    QPushButton *reset = rig.pane->resetEncryptionButton();
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(reset->isVisibleTo(rig.pane.get())) << "offered once this computer keeps a key";
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(rig.fixture.dialogs->alerts.size(), 1);
    EXPECT_TRUE(rig.fixture.dialogs->confirmations.isEmpty());

    typePassphrase(rig, u"new passphrase"_qs);
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(rig.fixture.dialogs->alerts.size(), 2) << "typed once";
    EXPECT_TRUE(rig.fixture.dialogs->confirmations.isEmpty());

    typePassphrase(rig, u"new passphrase"_qs, true);
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_EQ(rig.fixture.dialogs->confirmations.size(), 1);
    EXPECT_TRUE(rig.fixture.dialogs->confirmations.front().startsWith(u"Reset Encryption?|"_qs));
    EXPECT_TRUE(
        rig.fixture.dialogs->confirmations.front().contains(u"stop syncing until you type the new passphrase"_qs));
    EXPECT_FALSE(keyring.pending()->reset) << "cancelled";
    EXPECT_EQ(rig.service().state(), SyncState::off());

    rig.fixture.dialogs->confirmAnswer = true;
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_TRUE(keyring.pending());
    EXPECT_TRUE(keyring.pending()->reset);
    EXPECT_EQ(keyring.pending()->passphrase, u"new passphrase"_qs);
    PaneRig::deliver();
    EXPECT_EQ(rig.service().state(), SyncState::starting());

    // Switched off before it ran: the reset is dropped, not run at the next
    // switch-on.
    QTest::mouseClick(rig.pane->toggle(), Qt::LeftButton);
    EXPECT_EQ(rig.service().state(), SyncState::off());
    EXPECT_FALSE(keyring.pending() && keyring.pending()->reset);
}

TEST(SyncPane, TheLastSyncReadsRelativeToNowInTheLocalesWords)
{
    const QLocale english(QStringLiteral("en_US"));
    const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    const QList<std::pair<QDateTime, QString>> cases = {
        {now, u"Last sync: now"_qs},
        {now.addMSecs(-999), u"Last sync: now"_qs},
        {now.addSecs(-30), u"Last sync: 30 seconds ago"_qs},
        {now.addSecs(-60), u"Last sync: 1 minute ago"_qs},
        {now.addSecs(-5 * 3600), u"Last sync: 5 hours ago"_qs},
        {now.addDays(-1), u"Last sync: yesterday"_qs},
        {now.addDays(-3), u"Last sync: 3 days ago"_qs},
        {now.addDays(-7), u"Last sync: last week"_qs},
        {now.addMonths(-2), u"Last sync: 2 months ago"_qs},
        {now.addYears(-1), u"Last sync: last year"_qs},
    };
    for (const auto &[date, text] : cases)
        EXPECT_EQ(SyncPane::lastSyncLine(date, now, english), text) << date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(SyncPane::lastSyncLine(std::nullopt, now, english), u"Last sync: never"_qs);

    // The pane reads the stored date against the model's clock when drawn.
    PaneRig rig;
    EXPECT_EQ(rig.pane->lastSyncText()->text(), u"Last sync: never"_qs);
    rig.fixture.settings.setLastSyncAt(rig.fixture.clock->now());
    rig.fixture.clock->advance(30s);
    EXPECT_EQ(rig.pane->lastSyncText()->text(), u"Last sync: now"_qs); // no timer refreshes it
    rig.pane->hide();
    rig.pane->show();
    EXPECT_EQ(rig.pane->lastSyncText()->text(),
              SyncPane::lastSyncLine(rig.fixture.clock->now().addSecs(-30), rig.fixture.clock->now()));
}

TEST(SyncPane, TheServerAddressIsStoredOnlyWhenTheCheckAcceptsIt)
{
    struct AddressCase {
        QString typed;
        bool accepted;
    };
    const QList<AddressCase> cases = {
        {QString(), true},
        {u"postgresql:///quorin?host=/run/postgresql"_qs, true},
        {u"postgresql://me@sync.example.net/quorin"_qs, true},
        {u"postgresql://me@sync.example.net/quorin?sslmode=verify-full"_qs, true},
        {u"postgresql://me@sync.example.net/quorin?sslmode=require"_qs, false},
        {u"postgresql://me:secret@localhost/quorin"_qs, false},
        {u"postgresql://[::1/quorin"_qs, false},
    };
    const QString before = u"postgresql://me@localhost/before"_qs;
    for (const AddressCase &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        PaneRig rig;
        rig.fixture.settings.setSyncServerURI(before);
        QLineEdit *const field = rig.pane->serverField();
        EXPECT_EQ(field->text(), before);
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        if (c.typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        if (c.accepted) {
            EXPECT_EQ(rig.fixture.settings.syncServerURI().get(), c.typed);
            EXPECT_FALSE(rig.pane->serverRefusal()->isVisible());
            continue;
        }
        const QString refusal = checkSyncServerAddress(c.typed).refusal;
        ASSERT_FALSE(refusal.isEmpty());
        EXPECT_EQ(rig.fixture.settings.syncServerURI().get(), before);
        EXPECT_TRUE(rig.pane->serverRefusal()->isVisible());
        EXPECT_EQ(rig.pane->serverRefusal()->text(), refusal);
        EXPECT_FALSE(refusal.contains(u"secret"_qs));
        EXPECT_EQ(rig.pane->serverRefusal()->palette().color(QPalette::WindowText), Accent::red());
        // Until the next edit.
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_FALSE(rig.pane->serverRefusal()->isVisible());
    }
}

} // namespace
} // namespace quorin::testing
