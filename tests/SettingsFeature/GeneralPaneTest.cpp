/*
 * Tests GeneralPane against a SettingsFixture, which supplies a SettingsModel and the context the
 * pane is built from. Tests change stored settings and check that the widgets follow the store.
 * They also click or activate widgets and check that the change goes through the model into the
 * store. The fixture records dialogs, board reads, confirmations and clears, and queued import and
 * history jobs run only when a test calls runImport or runHistoryJobs, so busy states can be
 * checked in between. Free-standing tests cover the text builders for the tray-icon alert, the
 * history footer and the import status.
 */
#include "SettingsFixture.h"

#include "SettingsFeature/AccentTile.h"
#include "SettingsFeature/GeneralPane.h"
#include "SettingsFeature/GeneralPaneTexts.h"
#include "SettingsFeature/HistoryCard.h"
#include "SettingsFeature/IconStylePicker.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SwitchToggle.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

namespace quorin::testing {
namespace {

// Members are destroyed in reverse order, so the pane, which is given the model's pointer, goes
// before the model and the fixture.
class GeneralPaneTest : public ::testing::Test {
protected:
    SettingsFixture fixture;
    std::unique_ptr<SettingsModel> model = fixture.makeModel();
    std::unique_ptr<GeneralPane> pane = std::make_unique<GeneralPane>(fixture.context(model.get()));
};

// Walks all 8 combinations of the three stored switches to check each dependent control's enabled
// state.
TEST_F(GeneralPaneTest, IncomingCopyRowsFollowCaptureDirectPasteAndTheCard)
{
    const SettingsStore &settings = fixture.settings;
    for (const bool capture : {false, true}) {
        for (const bool direct : {false, true}) {
            for (const bool card : {false, true}) {
                // Prints the three flags as digits, for example 101, so a failure names its
                // combination.
                SCOPED_TRACE(::testing::Message() << capture << direct << card);
                settings.captureUniversalClipboard().set(capture);
                settings.directPasteEnabled().set(direct);
                settings.showRemoteCopyOverlay().set(card);
                // Needs both switches: with capture on and direct paste off, the paste toggle is
                // disabled.
                EXPECT_EQ(pane->pasteIncomingToggle()->isEnabled(), capture && direct);
                EXPECT_EQ(pane->incomingCardToggle()->isEnabled(), capture);
                // The timing picker depends on capture and on the card being shown, not on direct
                // paste.
                EXPECT_EQ(pane->incomingTimingPicker()->isEnabled(), capture && card);
                // A disabled control keeps showing its value.
                EXPECT_EQ(pane->incomingCardToggle()->isChecked(), card);
            }
        }
    }
}

TEST_F(GeneralPaneTest, TheSummaryRowFollowsTheAvailabilityWithoutTouchingTheStoredChoice)
{
    struct Case {
        SummaryModelAvailability availability;
        bool stored;
        const char *description;
        const char *status;
        QColor color;
        bool on;
        bool enabled;
    };
    using A = SummaryModelAvailability;
    // Every availability other than available turns the toggle off and disables it whatever is
    // stored; each such state is listed with both stored values to show this.
    const std::vector<Case> cases{
        {A::available, true, "On - summaries run locally with an on-device model.", "On", Accent::green(), true, true},
        {A::available, false, "Off - enable to summarize copied text locally.", "Off", Accent::gray(), false, true},
        {A::appleIntelligenceNotEnabled, true, "Off - the on-device model is switched off in the system settings.",
         "Off", Accent::orange(), false, false},
        {A::appleIntelligenceNotEnabled, false, "Off - the on-device model is switched off in the system settings.",
         "Off", Accent::orange(), false, false},
        {A::deviceNotEligible, true, "Off - no on-device model is available on this computer.", "Off", Accent::orange(),
         false, false},
        {A::deviceNotEligible, false, "Off - no on-device model is available on this computer.", "Off",
         Accent::orange(), false, false},
        {A::modelNotReady, true, "Off - the on-device model is still downloading.", "Off", Accent::blue(), false,
         false},
        {A::modelNotReady, false, "Off - the on-device model is still downloading.", "Off", Accent::blue(), false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.availability) << c.stored);
        fixture.settings.aiSummariesEnabled().set(c.stored);
        fixture.availability = c.availability;
        // The pane changes only after this refresh; setting fixture.availability alone does not
        // update it.
        model->refreshSummaryAvailability();
        EXPECT_EQ(pane->summaryRow()->descriptionLabel()->text(), QString::fromUtf8(c.description));
        EXPECT_EQ(pane->summaryStatus()->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(pane->summaryStatus()->palette().color(QPalette::WindowText), c.color);
        // The status text and the row's tile share one colour, for example orange when the device
        // cannot run the model.
        EXPECT_EQ(pane->summaryRow()->tile()->fill().color, c.color);
        EXPECT_EQ(pane->summaryToggle()->isChecked(), c.on);
        EXPECT_EQ(pane->summaryToggle()->isEnabled(), c.enabled);
        // The stored choice never changes, even when the toggle shows off or is disabled.
        EXPECT_EQ(fixture.settings.aiSummariesEnabled().get(), c.stored);
    }
}

TEST_F(GeneralPaneTest, TheFirstTrayIconSwitchOffWarnsOnceEver)
{
    // A stored activatePanel shortcut lets the alert name it; this pair is shown as Ctrl+Alt+N.
    fixture.hotkeys->stored.insert(QStringLiteral("activatePanel"), StoredShortcut{45, 2304});
    pane->trayIconToggle()->click();
    EXPECT_FALSE(fixture.settings.showMenuBarIcon().get());
    EXPECT_TRUE(fixture.settings.didWarnMenuBarHidden().get());
    // Exactly one alert on the first switch-off, which also sets the stored warned flag checked
    // above.
    ASSERT_EQ(fixture.dialogs->alerts.size(), 1);
    EXPECT_EQ(fixture.dialogs->alerts.front(),
              QStringLiteral("Quorin icon hidden: You can still open Quorin with Ctrl+Alt+N. To reach Settings "
                             "again, press Ctrl+, in the panel."));
    // Switching the icon off disables the style picker with it.
    EXPECT_FALSE(pane->iconStylePicker()->isEnabled());

    pane->trayIconToggle()->click();
    EXPECT_TRUE(fixture.settings.showMenuBarIcon().get());
    EXPECT_TRUE(pane->iconStylePicker()->isEnabled());
    pane->trayIconToggle()->click();
    // Still one alert: the third click switches the icon off again, but the warned flag is already
    // set.
    EXPECT_EQ(fixture.dialogs->alerts.size(), 1);
    // The flag is stored.
    EXPECT_TRUE(fixture.openSettings().didWarnMenuBarHidden().get());
}

TEST(GeneralPaneTexts, TheAlertNamesTheStoredShortcutOrSaysNoneIsLeft)
{
    EXPECT_EQ(menuBarHiddenAlertText(StoredShortcut{45, 2304}),
              QStringLiteral("You can still open Quorin with Ctrl+Alt+N. To reach Settings again, press Ctrl+, in "
                             "the panel."));
    // With no stored shortcut the text says nothing opens Quorin and names both ways back.
    EXPECT_EQ(menuBarHiddenAlertText(std::nullopt),
              QStringLiteral("No shortcut opens Quorin now. Record one under Shortcuts, or switch the tray icon back "
                             "on."));
}

TEST_F(GeneralPaneTest, BehaviourPickersWriteThroughTheModelAndExplanationsFollowTheStoredValue)
{
    // Puts text on the fake board so the model's re-apply has content to read; the board counts
    // each read.
    fixture.board->content = textCapture(QStringLiteral("x"));
    // Emits activated directly with the enum value as the row index, so the picker's rows must
    // follow the enum order.
    pane->plainTextPicker()->activated(int(PlainTextBehavior::clipboardAndQuorin));
    EXPECT_EQ(fixture.settings.plainTextBehavior().get(), PlainTextBehavior::clipboardAndQuorin);
    EXPECT_EQ(fixture.board->reads, 1); // the model's re-apply, once
    EXPECT_EQ(pane->plainTextExplanation()->text(), explanation(PlainTextBehavior::clipboardAndQuorin));

    pane->urlCleaningPicker()->activated(int(URLCleaningBehavior::clipboardAndQuorin));
    // The URL picker re-applies too, so a second read brings the count to 2.
    EXPECT_EQ(fixture.board->reads, 2);

    // A change made elsewhere.
    fixture.settings.plainTextBehavior().set(PlainTextBehavior::quorinOnly);
    EXPECT_EQ(pane->plainTextExplanation()->text(), explanation(PlainTextBehavior::quorinOnly));
    // A change made in the store moves both the explanation and the picker's current row.
    EXPECT_EQ(pane->plainTextPicker()->currentIndex(), int(PlainTextBehavior::quorinOnly));
    fixture.settings.urlCleaningBehavior().set(URLCleaningBehavior::off);
    EXPECT_EQ(pane->urlCleaningExplanation()->text(), explanation(URLCleaningBehavior::off));
}

TEST_F(GeneralPaneTest, TheLaunchToggleShowsTheStatusNeverTheClick)
{
    // While refused, the click cannot register launch at login, so the toggle stays unchecked.
    fixture.refuseLogin = true;
    pane->launchToggle()->click();
    EXPECT_FALSE(pane->launchToggle()->isChecked());
    EXPECT_TRUE(pane->approvalRow()->isHidden());
    fixture.refuseLogin = false;
    fixture.loginStatus = LaunchAtLoginStatus::requiresApproval;
    // The approval row appears only after the model re-reads the status the fixture now reports.
    model->refreshLaunchStatus();
    EXPECT_FALSE(pane->approvalRow()->isHidden());
    // The reveal button's tooltip is the path the fixture reports, spaces included.
    EXPECT_EQ(pane->revealButton()->toolTip(), QStringLiteral("/opt/My Apps/quorin"));
}

TEST_F(GeneralPaneTest, TheIconStylePickerWritesTheStyleAndIsDisabledWhileTheIconIsOff)
{
    pane->iconStylePicker()->button(MenuBarIconStyle::bolt)->click();
    EXPECT_EQ(fixture.settings.menuBarIconStyle().get(), MenuBarIconStyle::bolt);
    EXPECT_EQ(pane->iconStylePicker()->button(MenuBarIconStyle::command)->toolTip(), QStringLiteral("Command"));
    fixture.settings.showMenuBarIcon().set(false);
    EXPECT_FALSE(pane->iconStylePicker()->isEnabled());
    // The disabled picker still shows the chosen style.
    EXPECT_TRUE(pane->iconStylePicker()->button(MenuBarIconStyle::bolt)->isChecked());
}

TEST(HistoryCardTexts, FooterAndImportStatus)
{
    // No removal count gives no footer at all, while a count of zero still gives a sentence.
    EXPECT_EQ(historyFooterText(std::nullopt), std::nullopt);
    EXPECT_EQ(historyFooterText(0), QStringLiteral("Nothing older than the new limit."));
    EXPECT_EQ(historyFooterText(1), QStringLiteral("Removed 1 item past the new limit."));
    // The noun follows the count: 1 item, 12 items.
    EXPECT_EQ(historyFooterText(12), QStringLiteral("Removed 12 items past the new limit."));

    EXPECT_EQ(importStatusText(true, std::nullopt), QStringLiteral("Importing from Paste…"));
    // Not running and no result leaves no status line; while running, the text ignores any result.
    EXPECT_EQ(importStatusText(false, std::nullopt), std::nullopt);
    struct Case {
        PasteImportResult result;
        const char *text;
    };
    // Judging by the texts, the three counts are items, pinboards and items not stored; the
    // trailing sentence appears only when the third is non-zero, so {0, 0, 1} reports an import
    // and not "Nothing new".
    const std::vector<Case> cases{
        {{0, 0, 0}, "Nothing new to import from Paste."},
        {{1, 0, 0}, "Imported 1 item, 0 pinboards."},
        {{0, 2, 0}, "Imported 0 items, 2 pinboards."},
        {{240, 3, 0}, "Imported 240 items, 3 pinboards."},
        {{240, 3, 2}, "Imported 240 items, 3 pinboards. 2 items could not be stored."},
        {{0, 0, 1}, "Imported 0 items, 0 pinboards. 1 item could not be stored."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importStatusText(false, c.result), QString::fromUtf8(c.text));
}

TEST_F(GeneralPaneTest, TheImportFindsTheStoreOrAsksForItAndShowsItsProgress)
{
    HistoryCard *card = pane->historyCard();
    EXPECT_EQ(card->importButton()->text(), QStringLiteral("Import…"));
    EXPECT_TRUE(card->statusLine()->isHidden());

    // Cancelled, or no file: nothing starts.
    card->importButton()->click();
    // An empty answer means no file was chosen, the second way nothing starts.
    fixture.dialogs->fileAnswer = QString();
    card->importButton()->click();
    // Both clicks asked the same question; the fake records the title and button text joined by
    // '|'.
    EXPECT_EQ(fixture.dialogs->fileRequests,
              QStringList(2, QStringLiteral("Select your Paste database (Paste.db)|Import")));
    EXPECT_TRUE(fixture.importJobs.empty());

    // Chosen in the dialog.
    fixture.dialogs->fileAnswer = QStringLiteral("/tmp/Paste.db");
    card->importButton()->click();
    // The job is queued but has not run, so the busy state can be checked below.
    ASSERT_EQ(fixture.importJobs.size(), 1u);
    EXPECT_EQ(card->importButton()->text(), QStringLiteral("Importing…"));
    EXPECT_FALSE(card->importButton()->isEnabled());
    EXPECT_FALSE(card->busyBar()->isHidden());
    // A QProgressBar with maximum 0 shows an indeterminate busy indicator.
    EXPECT_EQ(card->busyBar()->maximum(), 0);
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("Importing from Paste…"));
    // The queued job calls the importer when it runs, so setting it after the click still takes
    // effect.
    fixture.importer = [](const QString &, const QDateTime &, const std::atomic<bool> &) {
        return PasteImportResult{240, 3, 2};
    };
    // Running the job completes the import and restores the idle button with the result text.
    fixture.runImport();
    EXPECT_EQ(card->importButton()->text(), QStringLiteral("Import…"));
    EXPECT_TRUE(card->importButton()->isEnabled());
    EXPECT_TRUE(card->busyBar()->isHidden());
    EXPECT_EQ(card->statusLabel()->text(),
              QStringLiteral("Imported 240 items, 3 pinboards. 2 items could not be stored."));

    // Found where it usually lies: no dialog.
    fixture.dialogs->located = QStringLiteral("/home/u/Library/Application Support/com.wiheads.paste/Paste.db");
    QString source;
    fixture.importer = [&source](const QString &path, const QDateTime &, const std::atomic<bool> &) {
        source = path;
        return PasteImportResult{};
    };
    card->importButton()->click();
    fixture.runImport();
    EXPECT_EQ(source, *fixture.dialogs->located);
    // Still 3: the two earlier requests plus the dialog chosen at the third click; the located
    // store asked for nothing.
    EXPECT_EQ(fixture.dialogs->fileRequests.size(), 3);
}

TEST_F(GeneralPaneTest, TheChosenRetentionShowsInTheBrandBlueInTheLightAndTheDarkPalette)
{
    fixture.settings.historyCapacity().set(HistoryCapacity::week);
    QPalette dark = pane->palette();
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    dark.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    // The same checks run in the pane's own palette and in a dark one.
    for (const QPalette &palette : {pane->palette(), dark}) {
        // The window is built in the palette of the moment.
        GeneralPane shown(fixture.context(model.get()));
        shown.setPalette(palette);
        // Renders the button at its size hint and samples the pixel 3 px in from the left edge at
        // mid-height as its fill.
        const auto fill = [&](HistoryCapacity capacity) {
            QAbstractButton *button = shown.historyCard()->retentionButton(capacity);
            button->resize(button->sizeHint());
            return QColor(button->grab().toImage().pixel(3, button->height() / 2));
        };
        // The chosen week is brand blue in both palettes, while the unchosen month takes the
        // palette's Button colour.
        EXPECT_EQ(fill(HistoryCapacity::week), Brand::blue());
        EXPECT_EQ(fill(HistoryCapacity::month), palette.color(QPalette::Button));
    }
}

TEST_F(GeneralPaneTest, ClearingAsksFirstAndTheRetentionCallsTheModel)
{
    HistoryCard *card = pane->historyCard();
    card->retentionButton(HistoryCapacity::week)->click();
    EXPECT_EQ(fixture.settings.historyCapacity().get(), HistoryCapacity::week);
    // Runs the trim job the retention change queued; with nothing removed, the footer shows the
    // zero-count text.
    fixture.runHistoryJobs();
    EXPECT_EQ(card->footerLabel()->text(), QStringLiteral("Nothing older than the new limit."));
    EXPECT_FALSE(card->footerLabel()->isHidden());

    // Declined by default, so nothing is cleared and the footer stays.
    card->clearButton()->click();
    EXPECT_TRUE(fixture.clears.isEmpty());
    EXPECT_FALSE(card->footerLabel()->isHidden());
    fixture.dialogs->confirmAnswer = true;
    card->clearButton()->click();
    fixture.runHistoryJobs();
    EXPECT_EQ(fixture.clears, QList<bool>{true});
    // After the confirmed clear has run, the footer from the retention change is hidden.
    EXPECT_TRUE(card->footerLabel()->isHidden());
    // The fake joins the title, message, confirm button and cancel button with '|'.
    EXPECT_EQ(fixture.dialogs->confirmations.front(),
              QStringLiteral("Clear Clipboard History?|Pinned items on pinboards are kept.|Clear History|Cancel"));
}

} // namespace
} // namespace quorin::testing
