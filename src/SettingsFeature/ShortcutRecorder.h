#pragma once

#include "Clients/HotkeyClient.h"

#include <QWidget>

#include <optional>

class QKeyEvent;
class QPushButton;
class QToolButton;

namespace quorin {

// The shortcut a key press records: the key (by its first-level symbol when
// the press carries an X key code, else Qt's key) with Ctrl, Alt, Super and
// Shift. Nothing when the key has no stored form, or when neither Ctrl, Alt
// nor Super is held and the key is no function key.
std::optional<StoredShortcut> recordedShortcut(int qtKey, Qt::KeyboardModifiers modifiers,
                                               std::optional<quint32> firstLevelKeysym);

// Records one global shortcut under a name. It shows the stored shortcut
// ("Super+Shift+V"); a click starts recording, and the next key press with
// its modifiers becomes the shortcut, stored at once. Modifier-only presses
// show a live hint; Escape, a refused combination or leaving the field keep
// the old shortcut. While it records, Quorin's own grabs are paused, so that
// a shortcut Quorin holds reaches the recorder. The clear button clears it.
class ShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    ShortcutRecorder(QString name, HotkeyClient hotkeys, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return m_recording; }
    QPushButton *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    // The text shown now.
    QString text() const;

    void startRecording();
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKey(const QKeyEvent &event);
    void stopRecording();
    void showStored();

    const QString m_name;
    const HotkeyClient m_hotkeys;
    QPushButton *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    bool m_recording = false;
};

} // namespace quorin
