/*
 * preview() prepares the request's file, records the item, then shows it in the window given by
 * the source.
 */
#include "ClientsLive/QuickLook/QuickLookPresenter.h"

#include "ClientsLive/QuickLook/QuickLookPreviewFile.h"
#include "ClientsLive/QuickLook/QuickLookWindow.h"

namespace quorin {

QuickLookPresenter::QuickLookPresenter(WindowSource window) : m_window(std::move(window))
{}

void QuickLookPresenter::preview(const QuickLookPreviewRequest &request)
{
    const QString file = QuickLookPreviewFile::findOrWrite(request);
    // The item is stored before the window is asked for, so item() keeps it even when presenting
    // fails.
    m_item = QuickLookItem{.path = file, .title = QuickLookPreviewFile::title(request, file)};
    QuickLookWindow *const window = m_window ? m_window() : nullptr;
    if (!window)
        throw QuickLookError(QuickLookError::Kind::couldNotPresent);
    window->showItem(*m_item);
}

} // namespace quorin
