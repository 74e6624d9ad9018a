/*
 * Turns key presses into stored global shortcuts and shows them in a button-like field.
 * recordedShortcut converts a press into a stored key code with its modifiers, and it refuses
 * plain keys. A click on the field starts recording: the recorder pauses the hotkey client's
 * grabs, grabs the keyboard and routes the field's key events through eventFilter to handleKey.
 * stopRecording releases the keyboard, resumes the grabs and shows the stored shortcut again. The
 * m_recording flag makes repeated start and stop calls do nothing, and the destructor resumes the
 * grabs if recording is still on.
 */
#include "SettingsFeature/ShortcutRecorder.h"

#include "Clients/CarbonKeys.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace quorin {

namespace {

// Only these four modifiers are stored; bits such as KeypadModifier are dropped.
constexpr Qt::KeyboardModifiers recordedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Keys that never complete a shortcut on their own, so pressing one only updates the hint. Caps
// Lock and Num Lock are listed so that toggling them does not end recording.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The modifiers held once a modifier key's press or release has happened
// (Qt reports them as they were before it).
Qt::KeyboardModifiers heldModifiers(const QKeyEvent &event)
{
    Qt::KeyboardModifiers own;
    switch (event.key()) {
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        own = Qt::MetaModifier;
        break;
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Example: pressing Shift while Ctrl is held reports Ctrl alone, and this gives Ctrl+Shift;
    // releasing Shift reports Ctrl+Shift and gives Ctrl. Keys with no bit of their own, such as
    // AltGr or the lock keys, leave the modifiers as reported.
    return event.type() == QEvent::KeyPress ? modifiers | own : modifiers & ~own;
}

// The held modifiers the way shortcuts are written, ending in "+".
QString modifierHint(Qt::KeyboardModifiers modifiers)
{
    // With no recorded modifier held, the field goes back to the prompt text.
    const int carbon = CarbonKeys::carbonModifiers(modifiers & recordedModifiers);
    if (carbon == 0)
        return QStringLiteral("Type shortcut…");
    // The display text of a shortcut, without its key.
    QString text = CarbonKeys::displayText(StoredShortcut{-1, carbon});
    // Cutting after the last '+' keeps only the modifiers, for example "Ctrl+Shift+", and the
    // ellipsis is added after that.
    text.truncate(text.lastIndexOf(u'+') + 1);
    return text + QStringLiteral("…");
}

} // namespace

std::optional<StoredShortcut> recordedShortcut(int qtKey, Qt::KeyboardModifiers modifiers,
                                               std::optional<quint32> firstLevelKeysym)
{
    // The press's first-level symbol is used in place of Qt's key when it is known; otherwise Qt's
    // key and the keypad flag choose the code.
    const std::optional<int> keyCode = firstLevelKeysym
                                           ? CarbonKeys::carbonKeyCode(*firstLevelKeysym)
                                           : CarbonKeys::carbonKeyCode(Qt::Key(qtKey), modifiers & Qt::KeypadModifier);
    if (!keyCode)
        return std::nullopt;
    const auto key = CarbonKeys::qtKey(*keyCode);
    // F1 to F20 may stand alone or with Shift only. Any other key needs Ctrl, Alt or Super, so
    // typing a plain letter records nothing.
    const bool functionKey = key && *key >= Qt::Key_F1 && *key <= Qt::Key_F20;
    const bool commandLike = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!commandLike && !functionKey)
        return std::nullopt;
    // Shift is kept in the stored modifiers, although Shift alone does not qualify a key.
    return StoredShortcut{*keyCode, CarbonKeys::carbonModifiers(modifiers & recordedModifiers)};
}

ShortcutRecorder::ShortcutRecorder(QString name, HotkeyClient hotkeys, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_hotkeys(std::move(hotkeys))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_field = new QPushButton(this);
    m_field->setMinimumWidth(130);
    m_field->setFocusPolicy(Qt::StrongFocus);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setText(QStringLiteral("×"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    layout->addWidget(m_clear);
    connect(m_field, &QPushButton::clicked, this, &ShortcutRecorder::startRecording);
    connect(m_clear, &QToolButton::clicked, this, &ShortcutRecorder::clear);
    showStored();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // A recorder destroyed while it records would otherwise leave the hotkey grabs paused.
    if (m_recording)
        m_hotkeys.setPaused(false);
}

QString ShortcutRecorder::text() const
{
    return m_field->text();
}

void ShortcutRecorder::showStored()
{
    const auto stored = m_hotkeys.shortcut(m_name);
    m_field->setText(stored ? CarbonKeys::displayText(*stored) : QString());
    m_clear->setVisible(stored.has_value());
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    m_hotkeys.setPaused(true);
    m_field->setText(QStringLiteral("Type shortcut…"));
    m_field->setFocus(Qt::OtherFocusReason);
    // The keyboard grab sends every key press to the field, where eventFilter takes it.
    m_field->grabKeyboard();
}

void ShortcutRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_field->releaseKeyboard();
    m_hotkeys.setPaused(false);
    // The field always ends on the stored shortcut, and this is how Escape or a refused press
    // brings back the old text.
    showStored();
}

void ShortcutRecorder::clear()
{
    // Recording stops first, so the keyboard is released and the grabs resume before the name's
    // shortcut is removed.
    stopRecording();
    m_hotkeys.setShortcut(m_name, std::nullopt);
    showStored();
}

void ShortcutRecorder::handleKey(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    if (isModifierKey(event.key())) {
        m_field->setText(modifierHint(heldModifiers(event)));
        return;
    }
    // A scan code of 0 gives no native key, and Qt's key is used instead.
    const std::optional<quint32> keysym =
        event.nativeScanCode() != 0 ? m_hotkeys.keysymForScanCode(event.nativeScanCode()) : std::nullopt;
    const auto shortcut = recordedShortcut(event.key(), event.modifiers(), keysym);
    // A refused press still ends recording and leaves the old shortcut in place.
    if (shortcut)
        m_hotkeys.setShortcut(m_name, shortcut);
    stopRecording();
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // When it is not recording, the field gets its events as usual.
    if (watched != m_field || !m_recording)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        handleKey(*static_cast<QKeyEvent *>(event));
        return true;
    // Releases are swallowed while recording; a modifier release updates the hint, so letting go
    // of Shift drops it from the text.
    case QEvent::KeyRelease:
        if (m_recording && isModifierKey(static_cast<QKeyEvent *>(event)->key()))
            m_field->setText(modifierHint(heldModifiers(*static_cast<QKeyEvent *>(event))));
        return true;
    // Accepting the override makes Qt deliver the combination as a KeyPress to the field, not to a
    // QShortcut bound to it.
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    // Leaving the field cancels recording; returning false lets the button still handle its own
    // focus change.
    case QEvent::FocusOut:
        stopRecording();
        return false;
    default:
        return false;
    }
}

} // namespace quorin
