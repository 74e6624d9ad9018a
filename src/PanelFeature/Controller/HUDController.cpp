/*
 * Builds and shows the copy-only notice. show cancels any pending dismissal, builds a fresh
 * content view from the headline and the message, measures it with fittedSize, places it with
 * ScreenGeometry::hudFrame from the screens and the pointer, and puts it in a single HUDWindow
 * made at the first show. A clock task then calls dismiss after m_dismissAfter; dismiss hides the
 * window and keeps it for the next show. Every deferred callback holds a QPointer to the
 * controller, so a timer or click that outlives it does nothing.
 */
#include "PanelFeature/Controller/HUDController.h"

#include "PanelFeature/Style/PanelMaterial.h"
#include "PanelFeature/Style/TextStyles.h"
#include "ScreenGeometry/ScreenGeometry.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin {

using namespace std::chrono_literals;

namespace {

// Used both to paint the backdrop and to shape the window mask, so the two stay the same shape.
constexpr qreal cornerRadius = 14;
constexpr int lineSpacing = 6;
// Added on both sides of the widest line when the width is fitted.
constexpr int horizontalMargin = 22;
constexpr int verticalMargin = 16;

// The notice's top-level window: frameless, above the others, never taking
// the focus nor activated by showing it; it paints the backdrop, its one
// child (the content) fills it.
class HUDWindow final : public QWidget {
public:
    explicit HUDWindow(bool translucent)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
        , m_translucent(translucent)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QString::fromLatin1(HUDController::title));
        PanelMaterial::prepare(*this, translucent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PanelMaterial::paint(painter, QRectF(rect()), m_translucent, cornerRadius);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // The mask depends on the window's size, so it is redone at every resize.
        PanelMaterial::updateMask(*this, m_translucent, cornerRadius);
        QWidget::resizeEvent(event);
    }

private:
    const bool m_translucent;
};

// The second line of the accessibility message: underlined, in the accent
// colour, and clickable.
class LinkLine final : public QLabel {
public:
    LinkLine(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent)
        , m_onClick(std::move(onClick))
    {
        QFont font = TextStyles::subheadline();
        font.setUnderline(true);
        setFont(font);
        QPalette colours = palette();
        // The link takes the palette's active Highlight colour, so it follows the system accent.
        colours.setColor(QPalette::WindowText, colours.color(QPalette::Active, QPalette::Highlight));
        setPalette(colours);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release still inside the label counts, so pressing and dragging off
        // the link does not open anything.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Plain-text format keeps a message such as a culprit's name from being read as rich text; all
// lines are centred and wrap.
QLabel *line(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The notice's content: the fixed first line and the message.
std::unique_ptr<QWidget> makeView(const QString &headline, const HUDMessage &message,
                                  std::function<void()> onAccessibilityTap)
{
    auto view = std::make_unique<QWidget>();
    view->setPalette(PanelMaterial::palette());
    auto *layout = new QVBoxLayout(view.get());
    layout->setSpacing(lineSpacing);
    layout->setContentsMargins(horizontalMargin, verticalMargin, horizontalMargin, verticalMargin);

    auto *first = line(new QLabel(headline, view.get()));
    first->setFont(TextStyles::headline());
    layout->addWidget(first);

    QLabel *second = nullptr;
    // Only the noAccessibility message gets the clickable link line; every other message is plain
    // text in the secondary colour.
    if (message.kind() == HUDMessage::Kind::noAccessibility) {
        second = line(new LinkLine(message.text(), std::move(onAccessibilityTap), view.get()));
    } else {
        second = line(new QLabel(message.text(), view.get()));
        second->setFont(TextStyles::subheadline());
        QPalette colours = second->palette();
        colours.setColor(QPalette::WindowText, PanelMaterial::secondaryText());
        second->setPalette(colours);
    }
    layout->addWidget(second);
    return view;
}

// The size the content asks for: as wide as its longest line unwrapped,
// between the minimum and the maximum width, and as high as it then needs.
QSize fittedSize(QWidget &view)
{
    int natural = 0;
    for (QLabel *label : view.findChildren<QLabel *>()) {
        // Wrapping is turned off only to measure the line's natural width, then restored so the
        // final layout wraps.
        label->setWordWrap(false);
        natural = std::max(natural, label->sizeHint().width());
        label->setWordWrap(true);
    }
    // E.g. a 300 px widest line gives 300 + 44 = 344, inside 260–420; a 500 px line clamps to 420
    // and wraps onto more lines.
    const int width =
        std::clamp(natural + 2 * horizontalMargin, HUDController::minimumWidth, HUDController::maximumWidth);
    // With the width fixed, the height is what the wrapped lines need at that width, then raised
    // to at least minimumHeight.
    const int height = view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height();
    return QSize(width, std::max(height, HUDController::minimumHeight));
}

} // namespace

HUDController::HUDController(FocusClient focus, WindowSystemClient windowSystem, std::shared_ptr<Clock> clock,
                             PanelDesktop desktop, QObject *parent)
    : QObject(parent)
    , m_focus(std::move(focus))
    , m_windowSystem(std::move(windowSystem))
    , m_clock(std::move(clock))
    , m_desktop(std::move(desktop))
    , m_dismissAfter(1800ms)
{}

HUDController::~HUDController() = default;

void HUDController::show(const HUDMessage &message)
{
    // Cancelled first so a timer from an earlier show cannot hide this new message early.
    m_dismissTask.cancel();

    const QPointer<HUDController> weak(this);
    std::unique_ptr<QWidget> view = makeView(hudHeadline(m_focus.rememberedWindowPasteKeystroke()), message, [weak] {
        if (!weak)
            return;
        // The handler may destroy the controller, so the pointer is checked again before
        // dismissing.
        weak->onNeedsAccessibility();
        if (weak)
            weak->dismiss();
    });

    // The compositing state is read once, at the first show; later shows reuse the same window.
    if (!m_window)
        m_window = std::make_unique<HUDWindow>(m_windowSystem.isCompositingManagerRunning());
    if (m_content) {
        // Events of the old content may still be under way.
        m_content->hide();
        m_content->deleteLater();
    }

    // The size is measured while the view is still unparented, then the frame for that size is
    // placed from the screens and the pointer position.
    const QSize size = fittedSize(*view);
    const QRectF frame = ScreenGeometry::hudFrame(m_desktop.screens(), m_desktop.pointer(), QSizeF(size));
    view->setParent(m_window.get());
    view->setGeometry(QRect(QPoint(0, 0), size));
    view->show();
    m_content = view.release();

    // The taskbar hint is set only when the window is hidden, before showing it again.
    if (!m_window->isVisible())
        m_windowSystem.keepOutOfTaskbars(m_window->winId());
    // The geometry is set at every show, so a repeated show follows the pointer's current
    // position.
    m_window->setGeometry(frame.toRect());
    m_window->show();
    m_window->raise();

    // Each show schedules a fresh dismissal, so the notice stays m_dismissAfter after the latest
    // show.
    m_dismissTask = m_clock->schedule(m_dismissAfter, [weak] {
        if (weak)
            weak->dismiss();
    });
}

void HUDController::dismiss()
{
    m_dismissTask.cancel();
    if (m_window)
        m_window->hide();
}

} // namespace quorin
