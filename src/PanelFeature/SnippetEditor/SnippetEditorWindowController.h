#pragma once

#include "Domain/ClipboardItem.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quorin {

// The snippet editor: an ordinary window in which the user edits an item's
// text at length, then saves it or throws the changes away. It knows nothing
// of the history: "Save" hands the text to the function of the presentation.
//
// One window for the life of the process, hidden (never deleted) when it
// closes. Every way of closing (Save, Cancel, Escape, Ctrl+period, the
// window's close button) ends in the window's close event, which runs the
// presentation's `onClose` once and then forgets both functions.
//
// GUI thread.
class SnippetEditorWindowController : public QObject {
    Q_OBJECT

public:
    // Stores the edited text for the item, finishing (on the GUI thread) with
    // true when it was stored: the window then closes. On false, or when the
    // future is cancelled, the window stays open with the text as typed and
    // says so. Save does nothing more until the outcome has come.
    using SaveFunction = std::function<QFuture<bool>(const ClipboardItem &item, const QString &text)>;

    explicit SnippetEditorWindowController(QObject *parent = nullptr);
    ~SnippetEditorWindowController() override;
    SnippetEditorWindowController(const SnippetEditorWindowController &) = delete;
    SnippetEditorWindowController &operator=(const SnippetEditorWindowController &) = delete;

    // Shows the editor for the item: its `textContent`, else its `preview`,
    // else nothing. Replaces the content, the title and both functions of an
    // earlier presentation without calling them; centres the window on the
    // screen under the pointer and gives the editor the focus.
    void present(const ClipboardItem &item, SaveFunction onSave, std::function<void()> onClose);

    // The one window, for tests and the composition root.
    QWidget *window() const;
    // The current content's parts; null before the first presentation.
    QPlainTextEdit *editor() const;
    QPushButton *saveButton() const;
    QPushButton *cancelButton() const;
    QLabel *countLabel() const;
    QLabel *errorLabel() const;
    QLabel *nameLabel() const;
    QLabel *kindLabel() const;

    // What the header shows for an item: the trimmed name, else the trimmed
    // title, else "Snippet"; and the kind line.
    static QString displayName(const ClipboardItem &item);
    static QString kindLine(ContentKind kind);
    // "Edit " and the trimmed name, or "Edit Snippet".
    static QString windowTitle(const ClipboardItem &item);
    // The count line: user-perceived characters and " characters".
    static QString countText(QStringView text);

private:
    class Window;
    class View;

    void windowClosed();

    std::unique_ptr<Window> m_window;
    QPointer<View> m_view;
    SaveFunction m_onSave;
    std::function<void()> m_onClose;
};

} // namespace quorin
