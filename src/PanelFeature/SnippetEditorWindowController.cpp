#include "PanelFeature/SnippetEditorWindowController.h"

namespace quorin {

void SnippetEditorWindowController::present(const ClipboardItem &item,
                                            std::function<void(const ClipboardItem &, const QString &)> onSave,
                                            std::function<void()> onClose)
{
    // No editor yet: nothing to save, and it closes at once.
    (void)item;
    (void)onSave;
    if (onClose)
        onClose();
}

} // namespace quorin
