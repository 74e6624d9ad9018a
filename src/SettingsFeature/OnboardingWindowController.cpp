/*
 * Runs the window that asks for the X server's keystroke-injection support and waits until it is
 * available. The controller builds the dialog on first use and shows it centred. On Check Again,
 * it polls PermissionsClient through the injected Clock once per interval. When trust appears, it
 * sets OnboardingModel, whose change signal swaps the buttons for the confirmation, and then
 * closes the window after a short delay. m_poll holds whichever timer is pending, so close() and
 * the destructor cancel the single outstanding callback.
 */
#include "SettingsFeature/OnboardingWindowController.h"

#include "SettingsFeature/SettingsBranding.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorin {

using namespace std::chrono_literals;

namespace {

constexpr int windowWidth = 460;
constexpr Clock::Duration pollInterval = 1s;
constexpr Clock::Duration closeDelay = 1200ms;

} // namespace

// A repeat of the current value is ignored, so grantedChanged fires only on a real change.
void OnboardingModel::setGranted(bool granted)
{
    if (granted == m_granted)
        return;
    m_granted = granted;
    Q_EMIT grantedChanged();
}

OnboardingWindowController::OnboardingWindowController(PermissionsClient permissions, std::shared_ptr<Clock> clock,
                                                       QObject *parent)
    : QObject(parent)
    , m_permissions(std::move(permissions))
    , m_clock(std::move(clock))
{
    connect(&m_model, &OnboardingModel::grantedChanged, this, &OnboardingWindowController::updateContent);
}

OnboardingWindowController::~OnboardingWindowController()
{
    // The pending timer's callback captures this, so it is cancelled before the controller is
    // destroyed.
    m_poll.cancel();
    // The dialog has no parent, so it is owned here; the QPointer yields null if the dialog is
    // already gone.
    delete m_window.data();
}

void OnboardingWindowController::showIfNeeded()
{
    if (!m_permissions.isAccessibilityTrusted(false))
        show();
}

void OnboardingWindowController::show()
{
    // Trust is read again before drawing, so a window reopened after trust arrived shows the
    // confirmation rather than the buttons.
    m_model.setGranted(m_permissions.isAccessibilityTrusted(false));
    if (!m_window)
        buildWindow();
    updateContent();
    // The size is settled before centring, because the centre is computed from it.
    m_window->adjustSize();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // Falls back to the primary screen when the cursor is on no screen; with no screen at all, the
    // window appears wherever the system places it.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect content(QPoint(), m_window->size());
        content.moveCenter(screen->availableGeometry().center());
        // The content centred; the window manager's frame goes around it.
        m_window->setGeometry(content);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingWindowController::close()
{
    m_poll.cancel();
    // Cleared so that a later Check Again can start a fresh watch.
    m_polling = false;
    if (m_window)
        m_window->hide();
}

void OnboardingWindowController::checkAgain()
{
    // The result is not used here; the watch picks up the change at its next tick.
    m_permissions.isAccessibilityTrusted(true);
    startPoll();
}

void OnboardingWindowController::startPoll()
{
    // Repeated Check Again clicks leave a running watch alone instead of stacking timers.
    if (m_polling)
        return;
    m_polling = true;
    schedulePoll();
}

void OnboardingWindowController::schedulePoll()
{
    // Each tick reschedules itself while trust is missing, so at most one timer is pending. Once
    // trusted, the same handle is replaced by the close timer, and m_polling stays set until
    // close() clears it.
    m_poll = m_clock->schedule(pollInterval, [this] {
        if (!m_permissions.isAccessibilityTrusted(false)) {
            schedulePoll();
            return;
        }
        m_model.setGranted(true);
        m_poll = m_clock->schedule(closeDelay, [this] { close(); });
    });
}

void OnboardingWindowController::buildWindow()
{
    m_window =
        new QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    m_window->setWindowTitle(QStringLiteral("Welcome to Quorin"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);

    auto *symbol = new QLabel(m_window);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::pixmap(
        u"keyboard.badge.ellipsis", 40, m_window->palette().color(QPalette::Highlight), m_window->devicePixelRatioF()));
    layout->addWidget(symbol);

    auto *title = new QLabel(QStringLiteral("Direct Paste"), m_window);
    QFont titleFont = TextStyle::title2();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *body = new QLabel(
        QStringLiteral("Pick an item in the panel and Quorin pastes it straight into the app you were using — no "
                       "extra Ctrl+V. Quorin sends that keystroke through the X server's XTEST extension, which this "
                       "display does not offer. Without it, Quorin still works: selections are copied and you paste "
                       "yourself."),
        m_window);
    body->setFont(TextStyle::body());
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setForegroundRole(QPalette::PlaceholderText);
    // 404 pixels, so with 28 of margin on each side and the fixed-size constraint, the window is
    // 460 wide.
    body->setFixedWidth(windowWidth - 2 * 28);
    layout->addWidget(body);

    m_confirmation = new QWidget(m_window);
    auto *confirmation = new QHBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->addStretch(1);
    auto *check = new QLabel(m_confirmation);
    check->setPixmap(SymbolIcons::pixmap(u"checkmark.circle.fill", 13, Accent::green(), m_window->devicePixelRatioF()));
    confirmation->addWidget(check);
    auto *granted = new QLabel(QStringLiteral("Access granted — Direct Paste is ready!"), m_confirmation);
    granted->setFont(TextStyle::headline());
    QPalette green = granted->palette();
    green.setColor(QPalette::WindowText, Accent::green());
    granted->setPalette(green);
    confirmation->addWidget(granted);
    confirmation->addStretch(1);
    layout->addWidget(m_confirmation);

    m_buttons = new QWidget(m_window);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_later = new QPushButton(QStringLiteral("Later"), m_buttons);
    m_later->setAutoDefault(false);
    m_checkAgain = new QPushButton(QStringLiteral("Check Again"), m_buttons);
    m_checkAgain->setDefault(true);
    buttons->addWidget(m_later);
    buttons->addWidget(m_checkAgain);
    buttons->addStretch(1);
    layout->addWidget(m_buttons);

    // The handlers go through a guarded pointer and do nothing once the controller has been
    // destroyed.
    const QPointer<OnboardingWindowController> self(this);
    connect(m_later, &QPushButton::clicked, this, [self] {
        if (self)
            self->close();
    });
    connect(m_checkAgain, &QPushButton::clicked, this, [self] {
        if (self)
            self->checkAgain();
    });

    // 460 wide (the text's width and the margins), as high as the content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // m_window is already set here, so this shows the buttons or the confirmation to match the
    // model.
    updateContent();
}

void OnboardingWindowController::updateContent()
{
    if (!m_window)
        return;
    // Exactly one of the confirmation and the button row is visible at a time.
    const bool granted = m_model.granted();
    m_confirmation->setVisible(granted);
    m_buttons->setVisible(!granted);
}

} // namespace quorin
