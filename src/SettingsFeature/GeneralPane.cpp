/*
 * Builds the General tab from three cards made here plus a HistoryCard; each card stacks
 * SettingRows separated by dividers. Toggles and pickers are either bound to shared preferences or
 * call model operations. Observers on those preferences, and model signals, keep controls,
 * explanations and enabling in step when values change. Where a control's checked state is set
 * from stored state, a signal blocker stops the change from re-entering its handler. Summary
 * availability is refreshed each time the pane is shown.
 */
#include "SettingsFeature/GeneralPane.h"

#include "SettingsFeature/AccentTile.h"
#include "SettingsFeature/GeneralPaneTexts.h"
#include "SettingsFeature/HistoryCard.h"
#include "SettingsFeature/IconStylePicker.h"
#include "SettingsFeature/PreferenceBindings.h"
#include "SettingsFeature/RowDivider.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SettingsCard.h"
#include "SettingsFeature/SettingsModel.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

namespace {

// A row's explanation under its title: an info symbol and the text.
QLabel *addExplanation(SettingsCard *card)
{
    auto *row = new QWidget(card);
    auto *layout = new QHBoxLayout(row);
    // The 54-point left inset and 11-point bottom inset set the explanation in from the card's
    // edge and leave space below it.
    layout->setContentsMargins(54, 0, 14, 11);
    layout->setSpacing(8);
    auto *symbol = new QLabel(row);
    symbol->setPixmap(SymbolIcons::pixmap(u"info.circle.fill", 12, Brand::blue(), row->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignTop);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *text = new QLabel(row);
    text->setFont(TextStyle::caption());
    text->setWordWrap(true);
    makeSecondary(text);
    layout->addWidget(text, 1);
    card->addRow(row);
    // The caller gets the text label to fill and update; the row itself now belongs to the card.
    return text;
}

SwitchToggle *boundToggle(const SharedPreference<bool> &preference)
{
    auto *toggle = new SwitchToggle;
    bindToggle(toggle, preference);
    return toggle;
}

} // namespace

// The order of these calls sets the cards' top-to-bottom order. The builders use m_context, which
// the initialiser list has already set.
GeneralPane::GeneralPane(const SettingsPaneContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(startupCard());
    layout->addWidget(integrationCard());
    layout->addWidget(feedbackCard());
    m_history = new HistoryCard(context, this);
    layout->addWidget(m_history);
}

QWidget *GeneralPane::startupCard()
{
    SettingsModel *const model = m_context.model;
    auto *card = new SettingsCard(QStringLiteral("Startup"), std::nullopt, this);

    m_launch = new SwitchToggle;
    // The toggle shows the status, never the click.
    connect(m_launch, &QAbstractButton::clicked, this, [this, model](bool checked) {
        // After the request, the toggle is reset from the model's reported status, so a change
        // that does not take effect leaves it showing the real state.
        model->setLaunchAtLogin(checked);
        updateLaunch();
    });
    card->addRow(new SettingRow(QStringLiteral("power"), TileFill::of(Accent::blue()),
                                QStringLiteral("Launch at Login"),
                                QStringLiteral("Start Quorin automatically when you sign in."), m_launch, card));

    // This row is visible only while the status is requiresApproval (see updateLaunch); its button
    // asks the model to open the login-items settings.
    m_approval = new QWidget(card);
    auto *approval = new QHBoxLayout(m_approval);
    approval->setContentsMargins(14, 11, 14, 11);
    approval->setSpacing(12);
    auto *warning = new QLabel(m_approval);
    warning->setFixedWidth(28);
    warning->setAlignment(Qt::AlignCenter);
    warning->setPixmap(
        SymbolIcons::pixmap(u"exclamationmark.triangle.fill", 15, Accent::orange(), m_approval->devicePixelRatioF()));
    approval->addWidget(warning);
    auto *approvalTexts = new QVBoxLayout;
    approvalTexts->setSpacing(6);
    auto *approvalText = new QLabel(
        QStringLiteral("Approval needed in the system settings before Quorin can launch at login."), m_approval);
    approvalText->setFont(TextStyle::caption());
    approvalText->setWordWrap(true);
    makeSecondary(approvalText);
    approvalTexts->addWidget(approvalText);
    auto *openAutostart = new QPushButton(QStringLiteral("Open Autostart Folder"), m_approval);
    connect(openAutostart, &QPushButton::clicked, this, [model] { model->openLoginItemsSettings(); });
    approvalTexts->addWidget(openAutostart, 0, Qt::AlignLeft);
    approval->addLayout(approvalTexts, 1);
    card->addRow(m_approval);
    card->addRow(new RowDivider);

    m_reveal = new QPushButton(QStringLiteral("Show in File Manager"));
    // The tooltip holds the running program's path as read once, when the card is built.
    m_reveal->setToolTip(model->runningAppPath());
    connect(m_reveal, &QPushButton::clicked, this, [model] { model->showRunningAppInFinder(); });
    card->addRow(new SettingRow(
        QStringLiteral("folder.fill"), TileFill::of(Accent::orange()), QStringLiteral("Running App Location"),
        QStringLiteral("Reveal the exact Quorin program file backing this process."), m_reveal, card));

    // updateLaunch runs now and on every status change; it reads m_launch and m_approval, so both
    // must already exist at this point.
    connect(model, &SettingsModel::launchStatusChanged, this, &GeneralPane::updateLaunch);
    updateLaunch();
    return card;
}

QWidget *GeneralPane::integrationCard()
{
    SettingsModel *const model = m_context.model;
    const SettingsStore &settings = model->settings();
    auto *card = new SettingsCard(QStringLiteral("Integration"), std::nullopt, this);

    m_directPaste = boundToggle(settings.directPasteEnabled());
    card->addRow(new SettingRow(QStringLiteral("bolt.fill"), TileFill::brandGradient(), QStringLiteral("Direct Paste"),
                                QStringLiteral("Paste straight into the previous app the moment you pick a card."),
                                m_directPaste, card));
    card->addRow(new RowDivider);

    // The behaviour pickers call the model, which stores the choice.
    m_plainText =
        optionPicker<PlainTextBehavior>(settings.plainTextBehavior(), &title,
                                        [model](PlainTextBehavior value) { model->changePlainTextBehavior(value); });
    card->addRow(new SettingRow(
        QStringLiteral("textformat"), TileFill::of(Accent::indigo()), QStringLiteral("Plain Text Behavior"),
        QStringLiteral("Choose where Quorin removes rich-text formatting."), m_plainText, card));
    m_plainTextExplanation = addExplanation(card);
    // The explanation is set once from the current value and again by the observer whenever the
    // preference reports a change. The URL-cleaning explanation below works the same way.
    const auto showPlainText = [this](PlainTextBehavior value) { m_plainTextExplanation->setText(explanation(value)); };
    showPlainText(settings.plainTextBehavior().get());
    settings.plainTextBehavior().observe(this, showPlainText);
    card->addRow(new RowDivider);

    m_urlCleaning =
        optionPicker<URLCleaningBehavior>(settings.urlCleaningBehavior(), &title, [model](URLCleaningBehavior value) {
            model->changeURLCleaningBehavior(value);
        });
    card->addRow(
        new SettingRow(QStringLiteral("link"), TileFill::of(Accent::teal()), QStringLiteral("URL Cleaning Behavior"),
                       QStringLiteral("Choose where Quorin removes known tracking parameters."), m_urlCleaning, card));
    m_urlCleaningExplanation = addExplanation(card);
    const auto showURLCleaning = [this](URLCleaningBehavior value) {
        m_urlCleaningExplanation->setText(explanation(value));
    };
    showURLCleaning(settings.urlCleaningBehavior().get());
    settings.urlCleaningBehavior().observe(this, showURLCleaning);
    card->addRow(new RowDivider);

    // Capturing copies from other devices gates the three incoming-copy rows below, through
    // updateEnabling.
    m_capture = boundToggle(settings.captureUniversalClipboard());
    card->addRow(new SettingRow(
        QStringLiteral("iphone"), TileFill::of(Accent::purple()), QStringLiteral("Capture Copies from Other Devices"),
        QStringLiteral("Store items copied on your other devices when the desktop makes them available."), m_capture,
        card));
    card->addRow(new RowDivider);

    m_pasteIncoming = boundToggle(settings.pasteUniversalClipboardWhenCommandHeld());
    card->addRow(
        new SettingRow(QStringLiteral("command.square.fill"), TileFill::of(Accent::blue()),
                       QStringLiteral("Hold Ctrl to Paste Incoming Copy"),
                       QStringLiteral("Directly paste a copy from another device when it arrives while Ctrl is held."),
                       m_pasteIncoming, card));
    card->addRow(new RowDivider);

    m_incomingCard = boundToggle(settings.showRemoteCopyOverlay());
    card->addRow(
        new SettingRow(QStringLiteral("rectangle.inset.bottomright.filled"), TileFill::of(Accent::indigo()),
                       QStringLiteral("Show Incoming Copy Card"),
                       QStringLiteral("Show a small bottom-right card when Quorin stores a copy from another device."),
                       m_incomingCard, card));
    card->addRow(new RowDivider);

    // Unlike the two behaviour pickers, the timing picker is bound directly to its preference,
    // with no model call.
    m_incomingTiming = boundPicker<RemoteCopyOverlayMode>(settings.remoteCopyOverlayMode(), &title);
    card->addRow(
        new SettingRow(QStringLiteral("cursorarrow.motionlines"), TileFill::of(Accent::orange()),
                       QStringLiteral("Incoming Card Timing"),
                       QStringLiteral("Show every incoming card, or only when this computer has recent activity."),
                       m_incomingTiming, card));
    card->addRow(new RowDivider);

    card->addRow(new SettingRow(QStringLiteral("text.viewfinder"), TileFill::of(Accent::green()),
                                QStringLiteral("Recognize Text in Images (OCR)"),
                                QStringLiteral("Extract text from copied images so screenshots are searchable."),
                                boundToggle(settings.ocrEnabled()), card));
    card->addRow(new RowDivider);

    // The summary control pairs a right-aligned status label, at least 30 wide, with the toggle.
    // The row is built with no description; updateSummary fills it in.
    auto *summaryControl = new QWidget;
    auto *summaryLayout = new QHBoxLayout(summaryControl);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(8);
    m_summaryStatus = new QLabel(summaryControl);
    QFont statusFont = TextStyle::caption();
    statusFont.setWeight(QFont::DemiBold);
    m_summaryStatus->setFont(statusFont);
    m_summaryStatus->setMinimumWidth(30);
    m_summaryStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summaryLayout->addWidget(m_summaryStatus);
    m_summary = new SwitchToggle(summaryControl);
    summaryLayout->addWidget(m_summary);
    // Reacting to clicked means only user clicks write the preference. The aiSummariesEnabled
    // observer then redraws the row through updateSummary.
    connect(m_summary, &QAbstractButton::clicked, this,
            [this](bool checked) { m_context.model->settings().aiSummariesEnabled().set(checked); });
    m_summaryRow = new SettingRow(QStringLiteral("brain.head.profile"), TileFill::of(Accent::gray()),
                                  QStringLiteral("AI Snippet Summaries"), QString(), summaryControl, card);
    card->addRow(m_summaryRow);

    // Only these two toggles are passed to dimWhenDisabled; updateEnabling also disables
    // m_incomingTiming, which is not passed.
    for (QWidget *control : {static_cast<QWidget *>(m_pasteIncoming), static_cast<QWidget *>(m_incomingCard)})
        dimWhenDisabled(control);
    // There is one observer for each preference that updateEnabling reads, so the dependent rows
    // are re-enabled or disabled whenever any of them changes.
    settings.captureUniversalClipboard().observe(this, [this](bool) { updateEnabling(); });
    settings.directPasteEnabled().observe(this, [this](bool) { updateEnabling(); });
    settings.showRemoteCopyOverlay().observe(this, [this](bool) { updateEnabling(); });
    settings.aiSummariesEnabled().observe(this, [this](bool) { updateSummary(); });
    connect(model, &SettingsModel::summaryAvailabilityChanged, this, &GeneralPane::updateSummary);
    // Both run once now so the first display matches the stored values and the current
    // availability.
    updateEnabling();
    updateSummary();
    return card;
}

QWidget *GeneralPane::feedbackCard()
{
    const SettingsStore &settings = m_context.model->settings();
    auto *card = new SettingsCard(QStringLiteral("Feedback"), std::nullopt, this);
    card->addRow(new SettingRow(
        QStringLiteral("speaker.wave.2.fill"), TileFill::of(Accent::teal()), QStringLiteral("Sound Effects"),
        QStringLiteral("Play a short sound on copy and paste."), boundToggle(settings.soundEffectsEnabled()), card));
    card->addRow(new RowDivider);

    m_trayIcon = new SwitchToggle;
    // This sets the initial check state; showTrayIcon below sets it again and also enables the
    // style picker to match.
    m_trayIcon->setChecked(settings.showMenuBarIcon().get());
    // Connecting to clicked means the programmatic setChecked in showTrayIcon never reaches
    // trayIconChanged.
    connect(m_trayIcon, &QAbstractButton::clicked, this, &GeneralPane::trayIconChanged);
    card->addRow(new SettingRow(QStringLiteral("menubar.rectangle"), TileFill::of(Accent::gray()),
                                QStringLiteral("Show Tray Icon"),
                                QStringLiteral("Show the Quorin icon in the system tray."), m_trayIcon, card));
    card->addRow(new RowDivider);

    m_iconStyle = new IconStylePicker;
    dimWhenDisabled(m_iconStyle);
    m_iconStyle->setSelection(settings.menuBarIconStyle().get());
    // The chosen style is written under the preference's lock; the observer below then sets the
    // picker's selection from the stored style.
    connect(m_iconStyle, &IconStylePicker::chosen, this, [settings](MenuBarIconStyle style) {
        settings.menuBarIconStyle().withLock([style](MenuBarIconStyle &value) { value = style; });
    });
    card->addRow(new SettingRow(QStringLiteral("paintpalette.fill"), TileFill::of(Accent::purple()),
                                QStringLiteral("Icon Style"),
                                QStringLiteral("Pick the glyph Quorin uses in the system tray."), m_iconStyle, card));

    // Shared by the initial call and the observer. The icon style picker stays enabled only while
    // the tray icon is shown.
    const auto showTrayIcon = [this](bool shown) {
        const QSignalBlocker blocker(m_trayIcon);
        m_trayIcon->setChecked(shown);
        m_iconStyle->setEnabled(shown);
    };
    showTrayIcon(settings.showMenuBarIcon().get());
    settings.showMenuBarIcon().observe(this, showTrayIcon);
    settings.menuBarIconStyle().observe(this, [this](MenuBarIconStyle style) { m_iconStyle->setSelection(style); });
    return card;
}

void GeneralPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the pane appears, the model rechecks availability; a change comes back through
    // summaryAvailabilityChanged to updateSummary.
    m_context.model->refreshSummaryAvailability();
}

void GeneralPane::updateLaunch()
{
    const LaunchAtLoginStatus status = m_context.model->launchStatus();
    const QSignalBlocker blocker(m_launch);
    // Any status other than enabled, requiresApproval included, shows the toggle as off.
    m_launch->setChecked(status == LaunchAtLoginStatus::enabled);
    m_approval->setVisible(status == LaunchAtLoginStatus::requiresApproval);
}

void GeneralPane::updateEnabling()
{
    const SettingsStore &settings = m_context.model->settings();
    const bool capture = settings.captureUniversalClipboard().get();
    // Pasting incoming copies needs both capture and direct paste; with capture on and direct
    // paste off it stays disabled. The timing picker likewise needs both capture and the
    // incoming-card preference.
    m_pasteIncoming->setEnabled(capture && settings.directPasteEnabled().get());
    m_incomingCard->setEnabled(capture);
    m_incomingTiming->setEnabled(capture && settings.showRemoteCopyOverlay().get());
}

void GeneralPane::updateSummary()
{
    // summaryRowState turns availability and the stored preference into the description, colour,
    // status text and toggle state. The same colour fills both the tile and the status text.
    const SummaryRowState state =
        summaryRowState(m_context.model->summaryAvailability(), m_context.model->settings().aiSummariesEnabled().get());
    m_summaryRow->setDescription(state.description);
    m_summaryRow->tile()->setFill(TileFill::of(state.color));
    m_summaryStatus->setText(state.status);
    QPalette palette = m_summaryStatus->palette();
    palette.setColor(QPalette::WindowText, state.color);
    m_summaryStatus->setPalette(palette);
    const QSignalBlocker blocker(m_summary);
    m_summary->setChecked(state.toggleOn);
    m_summary->setEnabled(state.toggleEnabled);
}

void GeneralPane::trayIconChanged(bool shown)
{
    const SettingsStore &settings = m_context.model->settings();
    settings.showMenuBarIcon().withLock([shown](bool &value) { value = shown; });
    // The warning appears at most once. Showing the icon, or hiding it after the flag is already
    // set, ends here.
    if (shown || settings.didWarnMenuBarHidden().get())
        return;
    // The flag is set before the alert is raised.
    settings.didWarnMenuBarHidden().withLock([](bool &value) { value = true; });
    m_context.dialogs.alert(
        window(), QStringLiteral("Quorin icon hidden"),
        menuBarHiddenAlertText(m_context.hotkeys.shortcut(m_context.model->shortcutNames().activatePanel)));
}

} // namespace quorin
