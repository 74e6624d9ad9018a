#pragma once

#include "Clients/QuickLookError.h"
#include "Clients/QuickLookPreviewRequest.h"
#include "ClientsLive/QuickLook/QuickLookItem.h"

#include <functional>
#include <optional>

namespace quorin {

class QuickLookWindow;

// The previews of one Quick Look value: finds or writes each request's file,
// remembers it as its item and shows it in the shared window. GUI thread.
class QuickLookPresenter {
public:
    // Gives the window to show items in; nothing when none can be shown.
    using WindowSource = std::function<QuickLookWindow *()>;

    explicit QuickLookPresenter(WindowSource window);

    // Throws QuickLookError: the file's errors (nothing is shown and the item
    // stays), or couldNotPresent when there is no window (the item has been
    // replaced already).
    void preview(const QuickLookPreviewRequest &request);

    // The item of the last preview that found or wrote its file; never
    // cleared.
    const std::optional<QuickLookItem> &item() const { return m_item; }

private:
    WindowSource m_window;
    std::optional<QuickLookItem> m_item;
};

} // namespace quorin
