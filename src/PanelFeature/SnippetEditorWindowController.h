#pragma once

#include "Domain/ClipboardItem.h"

#include <QString>

#include <functional>

namespace quorin {

// The snippet editor window's controller. It stands in for the editor until
// the editor itself arrives: presenting opens nothing and closes at once.
// GUI thread.
class SnippetEditorWindowController {
public:
    SnippetEditorWindowController() = default;
    SnippetEditorWindowController(const SnippetEditorWindowController &) = delete;
    SnippetEditorWindowController &operator=(const SnippetEditorWindowController &) = delete;

    // Shows the editor for the item's text; `onSave` gets the item and the
    // edited text when the user saves, `onClose` runs when the editor is about
    // to close. Replaces the operations of an earlier call.
    void present(const ClipboardItem &item, std::function<void(const ClipboardItem &, const QString &)> onSave,
                 std::function<void()> onClose);
};

} // namespace quorin
