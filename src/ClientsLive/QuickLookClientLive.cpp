#include "ClientsLive/QuickLookClientLive.h"

#include "ClientsLive/QuickLookPanel.h"
#include "ClientsLive/QuickLookPresenter.h"

#include <memory>

namespace quorin {

QuickLookClient liveQuickLookClient()
{
    auto presenter =
        std::make_shared<QuickLookPresenter>([panel = QuickLookPanel::shared()] { return panel->window(); });
    return QuickLookClient{
        .preview = [presenter](const QuickLookPreviewRequest &request) { presenter->preview(request); },
    };
}

} // namespace quorin
