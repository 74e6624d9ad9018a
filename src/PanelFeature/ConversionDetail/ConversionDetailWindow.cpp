/*
 * Provides the details window itself: a top-most tool window with a title and a close button,
 * which is hidden rather than deleted when closed. A filter on the native QWindow sees key presses
 * before the focused child widget does, and handleKey turns Return or Enter, Space or Escape, Up
 * and Down, and Ctrl+C into calls of the matching callables. closeEvent runs onClosed after the
 * base close handling.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailWindow.h"

#include "Core/AppIdentity.h"
#include "PanelFeature/ConversionDetail/ConversionDetailView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

namespace quorin {

namespace {

// Plain: none of Ctrl, Shift, Alt or Super; the keypad flag does not count.
bool isPlain(Qt::KeyboardModifiers modifiers)
{
    // Only the four listed modifiers count, so keypad Enter still reads as a plain key.
    return !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

ConversionDetailWindow::ConversionDetailWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::fromLatin1(AppIdentity::applicationId) + u".conversionDetail"_qs);
    setWindowTitle(tr("Conversion Details"));
    // Closing only hides the window, because its owner keeps it and shows it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setPalette(conversionDetailPalette());
    setAutoFillBackground(true);
    resize(initialSize);
    setMinimumSize(minimumClientSize);
    // The key table sits on the native window, ahead of every child widget.
    create();
    windowHandle()->installEventFilter(this);
}

bool ConversionDetailWindow::handleKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // run reports the key as consumed even when the callable is empty, so a bound key never
    // reaches a child widget.
    const auto run = [](const auto &callable, auto... arguments) {
        if (callable)
            callable(arguments...);
        return true; // consumed, even with nothing to do
    };
    if (isPlain(modifiers)) {
        switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return run(onPasteSelection);
        case Qt::Key_Space:
        case Qt::Key_Escape:
            return run(onCancel);
        case Qt::Key_Down:
            return run(onMoveSelection, 1);
        case Qt::Key_Up:
            return run(onMoveSelection, -1);
        default:
            return false;
        }
    }
    // Extra flags such as the keypad are masked off, so only Ctrl alone with C copies;
    // Ctrl+Shift+C falls through.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier && event.key() == Qt::Key_C)
        return run(onCopySelection);
    return false;
}

bool ConversionDetailWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on this window's own native handle are checked; any key handleKey does not
    // take goes on to the widgets.
    if (watched == windowHandle() && event->type() == QEvent::KeyPress && handleKey(*static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ConversionDetailWindow::closeEvent(QCloseEvent *event)
{
    // The base handling runs first, then onClosed, whatever closed the window.
    QWidget::closeEvent(event);
    if (onClosed)
        onClosed();
}

} // namespace quorin
