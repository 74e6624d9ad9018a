#include "PanelFeature/ConversionDetailWindowController.h"

namespace quorin {

void ConversionDetailWindowController::center(const std::optional<ScreenArea> &screen)
{
    // No window to place yet.
    (void)screen;
}

void ConversionDetailWindowController::showWindow()
{
    m_shown = true;
    // Dropped with the model, which lives as long as this controller.
    QMetaObject::invokeMethod(
        &m_detailModel, [this] { close(); }, Qt::QueuedConnection);
}

void ConversionDetailWindowController::close()
{
    if (!std::exchange(m_shown, false))
        return;
    if (auto handler = std::exchange(closeHandler, {}))
        handler();
}

} // namespace quorin
