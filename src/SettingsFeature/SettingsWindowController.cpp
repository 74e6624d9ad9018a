#include "SettingsFeature/SettingsWindowController.h"

#include "SettingsFeature/GeneralPane.h"
#include "SettingsFeature/RulesPane.h"
#include "SettingsFeature/SettingsScreen.h"
#include "SettingsFeature/ShortcutsPane.h"
#include "SettingsFeature/SyncPane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace quorin {

namespace {

// The X11 Lock modifier bit (Caps Lock), which Qt reports only natively.
constexpr quint32 x11LockMask = 0x2;

constexpr QSize windowSize(560, 640);

// The top-level window; closing only hides it.
class SettingsWindow : public QWidget {
public:
    SettingsWindow()
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                               | Qt::CustomizeWindowHint)
    {
        setWindowTitle(QStringLiteral("Settings"));
        setFixedSize(windowSize);
    }

protected:
    // Hidden, not closed: closing would give up the X window, and the next
    // show() would make another.
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        hide();
    }
};

} // namespace

SettingsWindowKey settingsWindowKey(bool settingsWindowActive, int key, Qt::KeyboardModifiers modifiers,
                                    quint32 nativeModifiers)
{
    if (!settingsWindowActive || modifiers != Qt::ControlModifier || (nativeModifiers & x11LockMask) != 0)
        return SettingsWindowKey::none;
    switch (key) {
    case Qt::Key_W:
        return SettingsWindowKey::close;
    case Qt::Key_Q:
        return SettingsWindowKey::quit;
    default:
        return SettingsWindowKey::none;
    }
}

SettingsWindowController::SettingsWindowController(Parameters parameters, QObject *parent)
    : QObject(parent)
    , m_model(std::make_unique<SettingsModel>(std::move(parameters.model)))
    , m_hotkeys(std::move(parameters.hotkeys))
    , m_dialogs(std::move(parameters.dialogs))
{}

SettingsWindowController::~SettingsWindowController()
{
    // The window's panes use the model: the window goes first.
    delete m_window.data();
}

void SettingsWindowController::show(SettingsTab tab)
{
    m_model->refreshLaunchStatus();
    m_model->refreshSummaryAvailability();
    m_model->setSelectedTab(tab);
    if (!m_window)
        buildWindow();
    if (!m_window->isVisible()) {
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect content(QPoint(), windowSize);
            content.moveCenter(screen->availableGeometry().center());
            // The content centred; the window manager's frame goes around it.
            m_window->setGeometry(content);
        }
    }
    // X11 activates only a mapped window.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
}

void SettingsWindowController::buildWindow()
{
    m_window = new SettingsWindow;
    ++m_windowsBuilt;
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = new SettingsScreen(
        m_model.get(), [this](SettingsTab tab) { return makePane(tab); }, m_window);
    layout->addWidget(m_screen);
}

QWidget *SettingsWindowController::makePane(SettingsTab tab)
{
    const SettingsPaneContext context{m_model.get(), m_dialogs, m_hotkeys};
    switch (tab) {
    case SettingsTab::general:
        return new GeneralPane(context);
    case SettingsTab::shortcuts:
        return new ShortcutsPane(context);
    case SettingsTab::rules:
        return new RulesPane(context);
    case SettingsTab::sync:
        return new SyncPane(context);
    }
    return nullptr; // every tab has its pane above
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool active = m_window->isActiveWindow() && static_cast<QWidget *>(watched)->window() == m_window;
    switch (settingsWindowKey(active, key->key(), key->modifiers(), key->nativeModifiers())) {
    case SettingsWindowKey::none:
        return false;
    case SettingsWindowKey::close:
        m_window->hide();
        return true;
    case SettingsWindowKey::quit:
        // Not quit(), which gives up when a window refuses to close, as this
        // one does.
        QCoreApplication::exit(0);
        return true;
    }
    return false;
}

} // namespace quorin
