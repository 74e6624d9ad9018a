/*
 * Builds a QuickLookClient whose preview hands each request to a presenter of its own. The
 * presenter gets a function that returns the window of the panel from QuickLookPanel::shared(),
 * and the lambda's capture keeps that panel for as long as the presenter lives.
 */
#include "ClientsLive/QuickLook/QuickLookClientLive.h"

#include "ClientsLive/QuickLook/QuickLookPanel.h"
#include "ClientsLive/QuickLook/QuickLookPresenter.h"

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
