/*
 * Builds the Sync settings tab from two cards. The first holds the switch, server address,
 * optional passphrase rows and status line; the second holds manual sync, last-sync time and
 * optional encryption reset. All shown state is read back from SyncService and the settings store
 * in refresh, which reruns on every service change signal. Each control hands the user's action to
 * the service, its keyring or the settings. The passphrase and reset widgets exist only when the
 * service has a keyring: their pointers otherwise stay null, so code that touches them either
 * checks the keyring or is connected only when one exists.
 */
#include "SettingsFeature/SyncPane.h"

#include "Core/RelativeAge.h"
#include "SettingsFeature/RowDivider.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SettingsCard.h"
#include "SettingsFeature/SettingsModel.h"
#include "SettingsFeature/SwitchToggle.h"
#include "SettingsFeature/SyncService.h"
#include "SymbolIcons/SymbolIcons.h"
#include "Sync/Sealing/SyncKeyring.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

namespace {

// Pixel size of the status and clock symbols; the status symbol's label is 2 pixels larger, 16, to
// hold it.
constexpr int symbolSize = 14;

// Setting the foreground role as well makes the label paint its text with the WindowText colour
// just put in its palette.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace

// The model's sync service is dereferenced here, so the model must have one for the whole life of
// the pane.
SyncPane::SyncPane(const SettingsPaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_service(*context.model->sync())
{
    const SettingsStore &settings = context.model->settings();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *server = new SettingsCard(QStringLiteral("Sync Server"), std::nullopt, this);
    // clicked carries the new checked state: SyncService::setEnabled stops sync at once for false
    // and queues an enable for true.
    m_toggle = new SwitchToggle;
    // Switching on shows at once; the service's state follows.
    connect(m_toggle, &SwitchToggle::clicked, &m_service, &SyncService::setEnabled);
    server->addRow(new SettingRow(QStringLiteral("icloud.fill"), TileFill::brandGradient(), QStringLiteral("Sync"),
                                  QStringLiteral("Sync clipboard history, pinboards and images across your computers."),
                                  m_toggle, server));
    server->addRow(new RowDivider);

    m_server = new QLineEdit;
    m_server->setFixedWidth(240);
    m_server->setPlaceholderText(QStringLiteral("postgresql://you@host/database"));
    m_server->setText(settings.syncServerURI().get());
    m_server->setCursorPosition(0); // the address's start, not its end
    // refresh disables this field while sync is on, so it is dimmed then.
    dimWhenDisabled(m_server);
    server->addRow(new SettingRow(
        QStringLiteral("server"), TileFill::of(Accent::indigo()), QStringLiteral("Server"),
        QStringLiteral("A PostgreSQL connection address without the password. The password goes in ~/.pgpass."),
        m_server, server));
    // Stays hidden until commitServer rejects an address.
    m_refusal = new QLabel(server);
    m_refusal->setFont(TextStyle::caption());
    m_refusal->setWordWrap(true);
    m_refusal->setContentsMargins(54, 0, 14, 8);
    setTextColor(m_refusal, Accent::red());
    m_refusal->hide();
    server->addRow(m_refusal);
    // editingFinished fires on Enter or focus loss, so the address is checked only once the user
    // is done typing.
    connect(m_server, &QLineEdit::editingFinished, this, &SyncPane::commitServer);
    // textEdited comes only from the user's typing, not from setText, so any fresh keystroke hides
    // a stale refusal.
    connect(m_server, &QLineEdit::textEdited, m_refusal, &QLabel::hide);
    // An address changed elsewhere replaces the field's text unless the user is editing it; the
    // comparison leaves an equal text, and its cursor, alone.
    settings.syncServerURI().observe(this, [this](const QString &address) {
        if (m_server->text() != address && !m_server->hasFocus())
            m_server->setText(address);
    });
    // Without a keyring, sync is not encrypted and none of the passphrase or reset widgets are
    // built.
    if (m_service.keyring()) {
        server->addRow(new RowDivider);
        m_passphrase = new QLineEdit;
        m_passphrase->setFixedWidth(240);
        m_passphrase->setEchoMode(QLineEdit::Password);
        // Input methods are turned off so keystrokes go straight into the hidden text.
        m_passphrase->setAttribute(Qt::WA_InputMethodEnabled, false);
        dimWhenDisabled(m_passphrase);
        server->addRow(new SettingRow(QStringLiteral("lock.fill"), TileFill::of(Accent::orange()),
                                      QStringLiteral("Passphrase"),
                                      QStringLiteral("Your records are encrypted with it before they leave this "
                                                     "computer. Type the same passphrase on each computer."),
                                      m_passphrase, server));
        m_confirmation = new QLineEdit;
        m_confirmation->setFixedWidth(240);
        m_confirmation->setEchoMode(QLineEdit::Password);
        m_confirmation->setAttribute(Qt::WA_InputMethodEnabled, false);
        dimWhenDisabled(m_confirmation);
        server->addRow(new SettingRow(
            QStringLiteral("lock.fill"), TileFill::of(Accent::orange()), QStringLiteral("Confirm Passphrase"),
            QStringLiteral("Type it again when you set the encryption up or reset it."), m_confirmation, server));
        // A secondary-coloured hint that refreshPassphrase rewrites for the current passphrase
        // state.
        m_passphraseNote = new QLabel(server);
        m_passphraseNote->setFont(TextStyle::caption());
        m_passphraseNote->setWordWrap(true);
        m_passphraseNote->setContentsMargins(54, 0, 14, 8);
        makeSecondary(m_passphraseNote);
        server->addRow(m_passphraseNote);
        // The red refusal under the passphrase rows; refusePassphrase shows it and a successful
        // commit hides it.
        m_passphraseRefusal = new QLabel(server);
        m_passphraseRefusal->setFont(TextStyle::caption());
        m_passphraseRefusal->setWordWrap(true);
        m_passphraseRefusal->setContentsMargins(54, 0, 14, 8);
        setTextColor(m_passphraseRefusal, Accent::red());
        m_passphraseRefusal->hide();
        server->addRow(m_passphraseRefusal);
        // Each field commits on its own: the first entry is stored as pending, the second is
        // checked against it by the keyring.
        connect(m_passphrase, &QLineEdit::editingFinished, this, &SyncPane::commitPassphrase);
        connect(m_confirmation, &QLineEdit::editingFinished, this, &SyncPane::commitConfirmation);
    }
    server->addRow(new RowDivider);
    // makeStatusLine assigns the status widgets that refresh uses, so it must run before the first
    // refresh below.
    server->addRow(makeStatusLine(server));
    layout->addWidget(server);

    // The card's description differs with the keyring: with one, records are said to be encrypted
    // on this computer; without, readable by the server's operator.
    auto *now = new SettingsCard(
        std::nullopt,
        m_service.keyring()
            ? QStringLiteral("Your clipboard history, pinboards and images sync through your PostgreSQL server, "
                             "encrypted with your passphrase on this computer. The server sees how many records "
                             "there are, their sizes and kinds, and when they change; not what you copied. Settings "
                             "(ignore lists, shortcuts, history retention) stay on this computer.")
            : QStringLiteral("Your clipboard history, pinboards and images sync through your PostgreSQL server, over "
                             "a verified encrypted connection when the server is on another computer. Whoever runs "
                             "the server can read them. Settings (ignore lists, shortcuts, history retention) stay on "
                             "this computer."),
        this);
    m_sync = new QPushButton(QStringLiteral("Sync"));
    m_sync->setDefault(true);
    dimWhenDisabled(m_sync);
    // The service queues syncNow and ignores it unless sync is active with an engine.
    connect(m_sync, &QPushButton::clicked, &m_service, &SyncService::synchronizeNow);
    now->addRow(new SettingRow(QStringLiteral("arrow.triangle.2.circlepath"), TileFill::of(Accent::teal()),
                               QStringLiteral("Synchronize Now"), QStringLiteral("Force an immediate sync round-trip."),
                               m_sync, now));
    now->addRow(new RowDivider);
    now->addRow(makeLastSyncLine(now));
    if (m_service.keyring()) {
        // Kept so refreshPassphrase can hide the divider together with the reset row.
        m_resetDivider = new RowDivider;
        now->addRow(m_resetDivider);
        m_resetEncryption = new QPushButton(QStringLiteral("Reset Encryption…"));
        dimWhenDisabled(m_resetEncryption);
        connect(m_resetEncryption, &QPushButton::clicked, this, &SyncPane::resetEncryption);
        m_resetRow = new SettingRow(QStringLiteral("exclamationmark.triangle.fill"), TileFill::of(Accent::red()),
                                    QStringLiteral("Forgot the Passphrase?"),
                                    QStringLiteral("Start the encryption over with the passphrase typed above."),
                                    m_resetEncryption, now);
        now->addRow(m_resetRow);
    }
    layout->addWidget(now);
    layout->addStretch(1);

    // Every service change rebuilds the whole status line and control states rather than patching
    // one part.
    connect(&m_service, &SyncService::stateChanged, this, &SyncPane::refresh);
    connect(&m_service, &SyncService::isSendingChanged, this, &SyncPane::refresh);
    connect(&m_service, &SyncService::isFetchingChanged, this, &SyncPane::refresh);
    connect(&m_service, &SyncService::lastFailureChanged, this, &SyncPane::refresh);
    connect(&m_service, &SyncService::setAsideCountChanged, this, &SyncPane::refresh);
    connect(&m_service, &SyncService::serverWentBackChanged, this, &SyncPane::refresh);
    // A new last-sync time, from a manual or automatic exchange, rewrites the relative age.
    settings.lastSyncAt().observe(this, [this](const std::optional<QDateTime> &) { refreshLastSync(); });
    // The signals fire only on changes, so the controls are filled once here from the current
    // state.
    refresh();
    refreshLastSync();
}

QWidget *SyncPane::makeStatusLine(QWidget *parent)
{
    // The symbol and the busy indicator share one slot: refresh shows the indicator only when the
    // status line has no symbol.
    auto *line = new QWidget(parent);
    auto *column = new QVBoxLayout(line);
    column->setContentsMargins(14, 11, 14, 11);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_statusSymbol = new QLabel(line);
    m_statusSymbol->setFixedSize(symbolSize + 2, symbolSize + 2);
    row->addWidget(m_statusSymbol, 0, Qt::AlignVCenter);
    m_busy = new QProgressBar(line);
    // A range of 0 to 0 makes the bar an endless busy animation instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(28, 8);
    row->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_statusText = new QLabel(line);
    m_statusText->setFont(TextStyle::footnote());
    m_statusText->setWordWrap(true);
    // Selectable so an error message can be copied.
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_statusText, 1, Qt::AlignVCenter);
    column->addLayout(row);
    m_retry = new QPushButton(QStringLiteral("Retry"), line);
    QFont small = m_retry->font();
    small.setPixelSize(11);
    m_retry->setFont(small);
    m_retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Retry queues the same enable as switching on; enable returns early when sync is already
    // starting or active.
    connect(m_retry, &QPushButton::clicked, &m_service, &SyncService::retry);
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    return line;
}

QWidget *SyncPane::makeLastSyncLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(8);
    auto *clock = new QLabel(line);
    // The clock's colour and pixel ratio are taken once, when the line is built.
    clock->setPixmap(
        SymbolIcons::pixmap(u"clock", symbolSize, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    row->addWidget(clock, 0, Qt::AlignVCenter);
    m_lastSync = new QLabel(line);
    m_lastSync->setFont(TextStyle::footnote());
    makeSecondary(m_lastSync);
    row->addWidget(m_lastSync, 1, Qt::AlignVCenter);
    return line;
}

void SyncPane::refresh()
{
    const SyncState &state = m_service.state();
    // SyncStatusLine decides the text, colour, symbol and whether Retry shows; the counts and
    // notices below are appended after its text.
    const SyncStatusLine line =
        SyncStatusLine::of(state, m_service.isSending(), m_service.isFetching(), m_service.lastFailure());
    const QColor color = SyncStatusLine::colorOf(line.color, palette());
    m_statusSymbol->setVisible(line.symbol.has_value());
    // The symbol's name is also published as a property, empty while the busy indicator shows.
    m_statusSymbol->setProperty("symbol", line.symbol.value_or(QString()));
    if (line.symbol)
        m_statusSymbol->setPixmap(SymbolIcons::pixmap(*line.symbol, symbolSize, color, devicePixelRatioF()));
    m_busy->setVisible(!line.symbol.has_value());
    QString text = line.text;
    // With 3 skipped records while active, " 3 records did not open with your passphrase and were
    // skipped." is appended; without a keyring the count is 0.
    const int skipped = m_service.keyring() ? m_service.keyring()->skippedCount() : 0;
    if (skipped > 0 && m_service.isActive())
        text += (skipped == 1
                     ? QStringLiteral(" 1 record did not open with your passphrase and was skipped.")
                     : QStringLiteral(" %1 records did not open with your passphrase and were skipped.").arg(skipped));
    // Same pattern for records the service reports as set aside, also only while sync is active.
    const qint64 setAside = m_service.setAsideCount();
    if (setAside > 0 && m_service.isActive())
        text +=
            (setAside == 1 ? QStringLiteral(" 1 record could not be sent and stays on this computer.")
                           : QStringLiteral(" %1 records could not be sent and stay on this computer.").arg(setAside));
    // The log says it too; here once, in the user's words, while sync runs.
    if (m_service.serverWentBack() && m_service.isActive())
        text += QStringLiteral(" The sync server was restored from an earlier backup: items you deleted since then "
                               "are back, and you can delete them again.");
    m_statusText->setText(text);
    setTextColor(m_statusText, color);
    m_retry->setVisible(line.retry);

    // setChecked emits toggled, not clicked, so following the service here does not call
    // setEnabled again.
    m_toggle->setChecked(m_service.isEnabledInUI());
    // Manual sync is offered only while the service reports sync active.
    m_sync->setEnabled(m_service.isActive());
    // The address never changes under a running engine.
    m_server->setEnabled(!m_service.isEnabledInUI());
    refreshPassphrase();
}

void SyncPane::refreshPassphrase()
{
    // Without a keyring none of the passphrase widgets exist, so nothing is refreshed.
    const std::shared_ptr<SyncKeyring> &keyring = m_service.keyring();
    if (!keyring)
        return;
    // Like the address: only while sync is off or failed.
    m_passphrase->setEnabled(!m_service.isEnabledInUI());
    m_confirmation->setEnabled(!m_service.isEnabledInUI());
    m_resetEncryption->setEnabled(!m_service.isEnabledInUI());
    // typed means a passphrase is pending for the next start; kept means this computer already
    // holds a key.
    const bool typed = keyring->pending().has_value();
    const bool kept = keyring->hasKey();
    // Another computer set the encryption up: this one only needs its
    // passphrase.
    const bool joining = !kept && keyring->serverKeepsKey() == true;
    // There is nothing to reset before this computer has set sync up.
    m_resetRow->setVisible(kept);
    m_resetDivider->setVisible(kept);
    // The field is cleared after each commit, so the placeholder is what tells the user whether a
    // passphrase is pending, kept or missing.
    m_passphrase->setPlaceholderText(typed  ? QStringLiteral("Entered")
                                     : kept ? QStringLiteral("Kept on this computer")
                                            : QStringLiteral("Not set"));
    // A pending passphrase typed twice, or one that joins an existing set-up, needs nothing more;
    // one typed once otherwise asks for the confirmation row; with none pending the note explains
    // the stored key.
    m_passphraseNote->setText(typed
                                  ? (keyring->pending()->typedTwice || joining
                                         ? QStringLiteral("Sync uses it when it starts.")
                                         : QStringLiteral("Sync uses it when it starts. To set the encryption up "
                                                          "or reset it, type it again in the Confirm Passphrase row."))
                                  : QStringLiteral("Quorin keeps a key made from it, not the passphrase. A lost "
                                                   "passphrase cannot be recovered: reset the encryption instead."));
}

void SyncPane::refreshLastSync()
{
    // Age is measured against the model's clock, not the system time directly.
    m_lastSync->setText(lastSyncLine(m_context.model->settings().lastSyncAt().get(), m_context.model->clock()->now()));
}

// An empty date gives "Last sync: never"; otherwise the relative wording comes from relativeDate
// in the given locale.
QString SyncPane::lastSyncLine(const std::optional<QDateTime> &date, const QDateTime &now, const QLocale &locale)
{
    if (!date)
        return QStringLiteral("Last sync: never");
    return QStringLiteral("Last sync: ") + relativeDate(*date, now, locale);
}

void SyncPane::commitPassphrase()
{
    // An empty field, for example on focus loss without typing, leaves any pending passphrase
    // untouched.
    const QString passphrase = m_passphrase->text();
    if (passphrase.isEmpty())
        return;
    // Clearing at once keeps the passphrase out of the widget; refreshPassphrase then updates
    // placeholder and note.
    m_passphrase->clear();
    m_passphraseRefusal->hide();
    // Kept for the next start: the switch is the user's (as is Retry, after
    // a refusal).
    m_service.keyring()->setPassphrase(passphrase);
    refreshPassphrase();
}

void SyncPane::commitConfirmation()
{
    // An empty confirmation is ignored, as with the passphrase row.
    const QString typedAgain = m_confirmation->text();
    if (typedAgain.isEmpty())
        return;
    m_confirmation->clear();
    // confirmPassphrase returns a reason on refusal and nothing on success; the field is cleared
    // either way.
    if (const std::optional<QString> refusal = m_service.keyring()->confirmPassphrase(typedAgain)) {
        refusePassphrase(*refusal);
        return;
    }
    m_passphraseRefusal->hide();
    refreshPassphrase();
}

// Shows the reason in red and refreshes the rows, which may have changed with the refused attempt.
void SyncPane::refusePassphrase(const QString &why)
{
    m_passphraseRefusal->setText(why);
    m_passphraseRefusal->show();
    refreshPassphrase();
}

void SyncPane::resetEncryption()
{
    const std::shared_ptr<SyncKeyring> &keyring = m_service.keyring();
    // Copied so the passphrase stays available after the dialogs, whatever the keyring does
    // meanwhile.
    const std::optional<SyncKeyring::Pending> typed = keyring->pending();
    // A reset needs a pending passphrase typed twice; otherwise the user is told how to enter one
    // and nothing changes.
    if (!typed || !typed->typedTwice) {
        m_context.dialogs.alert(window(), QStringLiteral("Type a New Passphrase First"),
                                QStringLiteral("Type the new passphrase in the Passphrase row and again in the "
                                               "Confirm Passphrase row, then reset the encryption."));
        return;
    }
    // Cancelling the confirmation leaves the keyring and sync untouched.
    if (!m_context.dialogs.confirm(
            window(), QStringLiteral("Reset Encryption?"),
            QStringLiteral("The passphrase you typed replaces the old one on the server, and this computer's history "
                           "is sent again, encrypted with it. Records that only your other computers keep cannot be "
                           "read any more; those computers stop syncing until you type the new passphrase on each of "
                           "them, and then send their history again."),
            QStringLiteral("Reset Encryption"), QStringLiteral("Cancel")))
        return;
    // The reset is only requested: setEnabled(true) queues the start that performs it, and
    // switching off before then drops the request.
    keyring->requestReset(typed->passphrase);
    m_service.setEnabled(true);
    refreshPassphrase();
}

// The last-sync line's relative age goes stale while the pane is hidden and its observer fires
// only on a new time, so it is rewritten on each show.
void SyncPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshLastSync();
}

void SyncPane::commitServer()
{
    // Surrounding spaces are trimmed before the check and before storing.
    const QString address = m_server->text().trimmed();
    const SettingsStore &settings = m_context.model->settings();
    // An empty address clears the setting without any check.
    if (address.isEmpty()) {
        m_refusal->hide();
        settings.setSyncServerURI(QString());
        return;
    }
    const SyncServerCheck check = checkSyncServerAddress(address);
    // A refused address leaves the stored setting unchanged and shows why under the row.
    if (!check.accepted()) {
        m_refusal->setText(check.refusal);
        m_refusal->show();
        return;
    }
    m_refusal->hide();
    settings.setSyncServerURI(address);
}

} // namespace quorin
