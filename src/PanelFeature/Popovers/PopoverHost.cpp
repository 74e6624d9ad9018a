/*
 * Keeps at most one popup form open beside an anchor rectangle. PopoverHost tracks the open
 * PopoverWindow through a QPointer. open() first closes the previous window quietly, then builds a
 * window parented to the panel, places it with popoverPlacement, shows it and focuses its first
 * text field. The window sends Return and the cancel keys, including those pressed in its text
 * fields, to its default button or to close(). Every hide deletes the window later. m_closed tells
 * a quiet close from a user close, so only a user close runs the dismissal handler, and it runs at
 * most once. The host emits closed() when a window is destroyed and no newer window has replaced
 * it in m_current.
 */
#include "PanelFeature/Popovers/PopoverHost.h"

#include "PanelFeature/Popovers/PopoverPlacement.h"
#include "PanelFeature/Style/PanelMaterial.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorin {

namespace {

constexpr qreal cornerRadius = 10;

bool isReturn(const QKeyEvent &event)
{
    // Keypad Enter carries KeypadModifier, so that modifier alone is allowed. Shift+Return or
    // Ctrl+Return is not a Return here.
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
           && !(event.modifiers() & ~(Qt::KeypadModifier));
}

bool isCancel(const QKeyEvent &event)
{
    // Modifiers must match exactly: Shift+Escape and Ctrl+Shift+period are not cancels.
    return (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier)
           || (event.key() == Qt::Key_Period && event.modifiers() == Qt::ControlModifier);
}

} // namespace

// Qt::Popup lets Qt close the window on a click outside it. That close reaches hideEvent as a user
// close.
PopoverWindow::PopoverWindow(QWidget &panel, std::unique_ptr<QWidget> content, QPushButton *defaultButton,
                             std::function<void()> onDismiss)
    : QWidget(&panel, Qt::Popup | Qt::FramelessWindowHint)
    , m_defaultButton(defaultButton)
    , m_onDismiss(std::move(onDismiss))
{
    setWindowTitle(windowTitleText());
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a compositing manager translucent pixels show black: square
    // corners cut by a mask instead.
    m_translucent = panel.window()->testAttribute(Qt::WA_TranslucentBackground);
    // The same flag later picks the corner radius in paintEvent, so the material and the shape
    // stay consistent.
    PanelMaterial::prepare(*this, m_translucent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With a fixed-size constraint the window follows the content's size hint. A content size
    // change therefore resizes the window and runs resizeEvent, which re-places it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The layout reparents the content to this window, so the window owns it from here on.
    m_content = content.release();
    layout->addWidget(m_content);
    // Return in a text field reaches the window; Escape too.
    for (QLineEdit *field : m_content->findChildren<QLineEdit *>())
        field->installEventFilter(this);
}

void PopoverWindow::place(const QRect &anchor)
{
    // Stored so resizeEvent can place the window again when its size changes.
    m_anchor = anchor;
    // Lays the window out first, so size() is the real size that placement has to fit.
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // When no screen exists at all, a fixed area stands in, so placement still has bounds.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    setGeometry(popoverPlacement(anchor, size(), available));
}

void PopoverWindow::closeQuietly()
{
    // std::exchange returns the previous flag, so a second call does nothing. Setting the flag
    // before close() makes hideEvent skip the dismissal handler.
    if (std::exchange(m_closed, true))
        return;
    close();
}

void PopoverWindow::keyPressEvent(QKeyEvent *event)
{
    if (isReturn(*event)) {
        event->accept();
        // Return is accepted even when nothing is clicked, so it never falls through to the panel.
        // The QPointer is null once the button is gone.
        if (m_defaultButton && m_defaultButton->isEnabled() && m_defaultButton->isVisible())
            m_defaultButton->click();
        return;
    }
    if (isCancel(*event)) {
        event->accept();
        // m_closed is still false here, so hideEvent treats this as a user close and runs the
        // handler.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PopoverWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A text field would take Return for itself: the form's button acts.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isReturn(*key) || isCancel(*key)) {
            // Returning true keeps the key from the QLineEdit, so Return does not trigger the
            // field's own returnPressed handling.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A radius of 0 gives square corners when the panel is not translucent.
    PanelMaterial::paint(painter, QRectF(rect()), m_translucent, m_translucent ? cornerRadius : 0);
}

void PopoverWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Grown or shrunk with its content: stays beside its anchor.
    if (!m_anchor.isNull()) {
        QScreen *screen = QGuiApplication::screenAt(m_anchor.center());
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
        const QRect placed = popoverPlacement(m_anchor, size(), available);
        // The window moves only when the placement actually changed, for example when grown
        // content no longer fits above the anchor.
        if (placed.topLeft() != pos())
            move(placed.topLeft());
    }
}

void PopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Every hide, quiet or not, schedules deletion, so a hidden popover is never shown again.
    deleteLater();
    // Past this point the flag is set, so a later hide of the same window cannot run the handler a
    // second time.
    if (std::exchange(m_closed, true))
        return;
    // Closed by the user (a click outside, a cancel key) or with the panel.
    if (const std::function<void()> dismissed = std::exchange(m_onDismiss, {}))
        dismissed();
}

// Parented to the panel, the host is destroyed with it and its destructor closes any open popover
// quietly.
PopoverHost::PopoverHost(QWidget &panel) : QObject(&panel), m_panel(panel)
{}

PopoverHost::~PopoverHost()
{
    closeQuietly();
}

PopoverWindow &PopoverHost::open(std::unique_ptr<QWidget> content, QPushButton *defaultButton, const QRect &anchor,
                                 std::function<void()> onDismiss)
{
    // The old window is deleted only later, in the event loop. By then m_current already holds the
    // new window, so that destruction does not emit closed().
    closeQuietly();
    auto *window = new PopoverWindow(m_panel, std::move(content), defaultButton, std::move(onDismiss));
    m_current = window;
    // The lambda checks m_current only at destruction time. A null value means nothing replaced
    // this window, either because it was the last one or because the host cleared it.
    connect(window, &QObject::destroyed, this, [this] {
        // isNull(): the window is a QWidget alone by now, no PopoverWindow to
        // cast to.
        if (m_current.isNull())
            Q_EMIT closed();
    });
    // The window is placed before show() so it first appears at its final position.
    window->place(anchor);
    window->show();
    // A popup does not focus a text field of its own.
    if (QLineEdit *field = window->content()->findChild<QLineEdit *>()) {
        field->setFocus(Qt::PopupFocusReason);
        // Moves the cursor to the end of the text without selecting it.
        field->end(false);
    }
    return *window;
}

void PopoverHost::closeQuietly()
{
    if (PopoverWindow *window = m_current.data()) {
        // m_current is cleared first, so current() is already null while the window closes.
        m_current.clear();
        window->closeQuietly();
    }
}

void PopoverHost::dismiss()
{
    if (PopoverWindow *window = m_current.data()) {
        m_current.clear();
        // Here m_closed is still false, so the window runs its dismissal handler as it would for a
        // click outside.
        window->close();
    }
}

} // namespace quorin
