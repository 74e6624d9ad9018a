/*
 * Owns the details model, window and view, built once and reused for every show. It wires the
 * window's key callables to the model's selection and value actions, and routes every close
 * through a one-shot closeHandler. It places the window over a screen and shows it transient for
 * the panel. It reports focus from the window system's watch when one is running, and from Qt's
 * activation otherwise.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailWindowController.h"

#include "PanelFeature/ConversionDetail/ConversionDetailView.h"
#include "PanelFeature/ConversionDetail/ConversionDetailWindow.h"

#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

namespace quorin {

std::optional<QPointF> conversionDetailPosition(const std::optional<ScreenArea> &screen, const ScreenLayout &layout,
                                                const QSizeF &frameSize)
{
    // For example, a visible frame of 1920×1080 at the origin has its centre at (960, 540), and a
    // 560×700 frame then goes to (680, 540 − 350 − 24) = (680, 166).
    const std::optional<ScreenArea> reference = screen ? screen : layout.mainScreen();
    if (!reference)
        return std::nullopt;
    const QPointF centre = reference->visibleFrame.center();
    return QPointF(centre.x() - frameSize.width() / 2, centre.y() - frameSize.height() / 2 - 24);
}

ConversionDetailWindowController::ConversionDetailWindowController(WindowSystemClient windowSystem,
                                                                   std::function<ScreenLayout()> screens,
                                                                   QObject *parent)
    : QObject(parent)
    , m_windowSystem(std::move(windowSystem))
    , m_screens(std::move(screens))
    , m_window(std::make_unique<ConversionDetailWindow>())
{
    // Zero margins let the view fill the whole client area.
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The view keeps a pointer to m_detailModel, which is declared before m_window and so is
    // destroyed after the window and the view inside it.
    m_view = new ConversionDetailView(&m_detailModel, m_window.get());
    layout->addWidget(m_view);

    ConversionDetailWindow &window = *m_window;
    window.onCancel = [this] { close(); };
    window.onMoveSelection = [this](int delta) { m_detailModel.moveSelection(delta); };
    window.onCopySelection = [this] {
        if (const std::optional<InterpretationValue> value = m_detailModel.selectedValue())
            m_detailModel.copyValueAction(*value);
    };
    window.onPasteSelection = [this] {
        if (const std::optional<InterpretationValue> value = m_detailModel.selectedValue())
            m_detailModel.pasteValueAction(*value);
    };
    window.onClosed = [this] {
        // std::exchange clears closeHandler before calling it, so a close with no new handler set
        // does nothing, and a handler that sets a new one is not run twice.
        if (auto handler = std::exchange(closeHandler, {}))
            handler();
    };
    if (m_windowSystem.watchFocus) {
        // The callback only records the latest focus state; holdsFocus reads it while the watch
        // stays active.
        m_focusWatch = m_windowSystem.watchFocus(window.winId(), [this](bool focused) { m_focused = focused; });
    }
}

ConversionDetailWindowController::~ConversionDetailWindowController()
{
    // The focus watch is cancelled and onClosed cleared before m_window is destroyed, so a close
    // during destruction never calls back into this controller.
    m_focusWatch.cancel();
    if (m_window)
        m_window->onClosed = {};
}

void ConversionDetailWindowController::setTitle(const QString &title)
{
    m_window->setWindowTitle(title);
}

QString ConversionDetailWindowController::title() const
{
    return m_window->windowTitle();
}

void ConversionDetailWindowController::center(const std::optional<ScreenArea> &screen)
{
    // The frame the window manager drew once the window has been framed; the
    // client area before.
    const QSizeF frame = QSizeF(m_window->frameGeometry().size());
    if (const std::optional<QPointF> position = conversionDetailPosition(screen, m_screens(), frame))
        m_window->move(position->toPoint());
}

void ConversionDetailWindowController::showWindow(QWindow *panel)
{
    QWindow *native = m_window->windowHandle();
    // The transient parent is set only when it changes.
    if (native && panel && native->transientParent() != panel)
        native->setTransientParent(panel);
    // Keeping the window out of taskbars runs only when the window is hidden; winId makes the
    // native window first if needed.
    if (!m_window->isVisible() && m_windowSystem.keepOutOfTaskbars)
        m_windowSystem.keepOutOfTaskbars(m_window->winId());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool ConversionDetailWindowController::isWindowShown() const
{
    return m_window->isVisible();
}

bool ConversionDetailWindowController::holdsFocus() const
{
    if (!m_window->isVisible())
        return false;
    // Qt's activation where the window system cannot tell.
    return m_focusWatch.isActive() ? m_focused : m_window->isActiveWindow();
}

void ConversionDetailWindowController::close()
{
    m_window->close();
}

} // namespace quorin
