/*
 * Draws the incoming-copy card and turns pointer input into its actions. Every paint, tooltip and
 * height query recomputes a Layout from the current RemoteCopyOverlayCard, so no geometry is
 * stored and the card can change when lookups finish. A left press starts a gesture. Released in
 * place it is a click that runs the primary action. A mostly horizontal move becomes a throw: the
 * drawing follows the pointer, then flies off or springs back. Any other move drags the item's
 * data out. For link items the constructor starts a metadata lookup and then an image fetch on a
 * thread pool, and the view repaints after each.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayView.h"

#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayMenu.h"
#include "Core/ContinueOn.h"
#include "Core/EasingCurves.h"
#include "Domain/UniversalClipboardCardThrowDirection.h"
#include "Imaging/ImageDecoder.h"
#include "Menus/ModelMenu.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolTip>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <cmath>

namespace quorin {

using namespace std::chrono_literals;

namespace {

// Margin around the icon and the text stack, on every side.
constexpr qreal padding = 14;
// A throw needs at least this many pixels of pointer travel from the press.
constexpr qreal minimumThrowDistance = 10;
// "Mostly horizontal": |x| > 1.1 × |y|.
constexpr qreal horizontalRatio = 1.1;
// How far, in pixels, the drawing slides when the card is thrown.
constexpr qreal thrownOffset = 380;
// Where momentum would carry a released drag: its velocity over this time.
constexpr qreal projectionSeconds = 0.2;
// The velocity is measured over the pointer's last moves within this window.
constexpr quint64 velocityWindowMs = 100;
constexpr EasingCurves::Spring springBack{0.22, 0.82};
// Texts longer than this are never laid out whole.
constexpr qsizetype maxLaidOutCharacters = 2000;

// Text strength. Each step lowers the alpha of the palette's window text.
enum class Tone { primary, secondary, tertiary };

// A font of the application's family at a size in device-independent
// pixels. Half sizes cannot be pixel sizes: they become point sizes at the
// screen's logical resolution.
QFont cardFont(qreal pixels, QFont::Weight weight, qreal logicalDpi, bool monospaced = false)
{
    // The monospaced variant starts from the system's fixed font instead of the application font.
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // 12 becomes a 12-pixel font. At 96 dpi, 9.5 becomes 9.5 × 72 / 96 = 7.125 points.
    if (pixels == std::floor(pixels))
        font.setPixelSize(int(pixels));
    else
        font.setPointSizeF(pixels * 72.0 / logicalDpi);
    font.setWeight(weight);
    return font;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR all count as breaks.
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The text bounded in length, its line breaks as the layout's separators
// (or as spaces, for one line).
QString prepared(const QString &text, bool keepBreaks, bool keepBothEnds = false)
{
    QString bounded = text;
    // With 5000 characters, keepBothEnds keeps the first 1000 and the last 1000, and otherwise the
    // first 2000 are kept. Keeping both ends lets middle elision still show the text's real end.
    if (bounded.size() > maxLaidOutCharacters) {
        bounded = keepBothEnds ? bounded.left(maxLaidOutCharacters / 2) + bounded.right(maxLaidOutCharacters / 2)
                               : bounded.left(maxLaidOutCharacters);
    }
    for (QChar &c : bounded) {
        // QChar::LineSeparator forces QTextLayout to break the line there.
        if (isLineBreak(c))
            c = keepBreaks ? QChar(QChar::LineSeparator) : QChar(u' ');
    }
    return bounded;
}

// The lines of a text wrapped at `width`, at most `maxLines`, the last one
// elided when text is left over.
QStringList wrappedLines(const QString &text, const QFont &font, qreal width, int maxLines,
                         Qt::TextElideMode elide = Qt::ElideRight)
{
    const QFontMetricsF metrics(font);
    // A single line needs no layout: the prepared text is elided whole by the font metrics.
    if (maxLines == 1)
        return {metrics.elidedText(prepared(text, false, elide == Qt::ElideMiddle), elide, width)};
    const QString laidOut = prepared(text, true);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    // Breaking anywhere as a fallback lets a long unbroken run, such as an address, still wrap.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On the last allowed line, everything from this line's start onwards is joined with
        // spaces and elided into that line. With maxLines 2, the second line holds the whole
        // remainder, ending in an ellipsis when it does not fit.
        if (lines.size() == maxLines - 1) {
            QString rest = laidOut.mid(line.textStart());
            rest.replace(QChar(QChar::LineSeparator), u' ');
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        QString piece = laidOut.mid(line.textStart(), line.textLength());
        // The separator that ended a line is dropped from the drawn text.
        piece.remove(QChar(QChar::LineSeparator));
        lines.append(piece);
    }
    layout.endLayout();
    return lines;
}

QColor toned(const QPalette &palette, Tone tone)
{
    // Secondary is the window-text colour at 62% alpha, and tertiary at 40%.
    QColor color = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::primary:
        break;
    case Tone::secondary:
        color.setAlphaF(0.62f);
        break;
    case Tone::tertiary:
        color.setAlphaF(0.4f);
        break;
    }
    return color;
}

// A rounded rectangle stroked inside its edge.
void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel keeps the whole 1-pixel stroke inside the rectangle, with the
    // radius reduced to match.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace

// One block of text placed on the card.
struct TextBlock {
    QStringList lines;
    QFont font;
    Tone tone = Tone::primary;
    QPointF origin;

    // The number of lines times the line spacing, so a block with no lines is 0 high.
    qreal height() const { return lines.size() * QFontMetricsF(font).lineSpacing(); }
};

// Geometry in widget coordinates, before the horizontal drag offset is applied.
struct RemoteCopyOverlayView::Layout {
    qreal height = 0;
    bool isLink = false;
    QRectF icon; // the kind icon, or the link's thumbnail
    std::vector<TextBlock> texts;
    // The link's address row: its symbol and its whole extent.
    QRectF urlSymbol;
    QRectF urlRow;
};

RemoteCopyOverlayView::RemoteCopyOverlayView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_card(RemoteCopyOverlayCard::make(m_inputs.request, std::nullopt))
{
    // Shows tooltips even though the window is never activated. Hover and mouse tracking deliver
    // enter, leave and move events without a pressed button.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    startLinkLookups();
}

RemoteCopyOverlayView::~RemoteCopyOverlayView() = default;

void RemoteCopyOverlayView::setHorizontalDragOffset(qreal offset)
{
    // An unchanged offset causes no repaint.
    if (offset == m_horizontalDragOffset)
        return;
    m_horizontalDragOffset = offset;
    update();
}

RemoteCopyOverlayView::Layout RemoteCopyOverlayView::layout(int width) const
{
    const RemoteCopyOverlayCard &shown = m_card;
    const qreal dpi = logicalDpiY();
    Layout result;
    result.isLink = m_inputs.request.kind == ContentKind::link;
    // Link cards use a 96-pixel thumbnail and other kinds a 34-pixel icon. Text starts 12 pixels
    // to the right of it, so for a non-link card at width W, textX is 14 + 34 + 12 = 60 and
    // textWidth is W − 74.
    const qreal iconEdge = result.isLink ? 96 : 34;
    result.icon = QRectF(padding, padding, iconEdge, iconEdge);
    const qreal textX = padding + iconEdge + 12;
    const qreal textWidth = qMax<qreal>(1, width - padding - textX);
    const qreal spacing = result.isLink ? 4 : 5;
    qreal y = padding;
    // Each block starts at the running y and pushes it down by its own height plus the spacing.
    const auto place = [&](const QString &text, const QFont &font, Tone tone, int maxLines,
                           Qt::TextElideMode elide = Qt::ElideRight) {
        TextBlock block{wrappedLines(text, font, textWidth, maxLines, elide), font, tone, QPointF(textX, y)};
        y += block.height() + spacing;
        result.texts.push_back(std::move(block));
    };

    const QString heading = QString::fromLatin1(RemoteCopyOverlayCard::heading);
    // Non-link stack: the heading, a one-line title, an optional two-line detail, and the source
    // label.
    if (!result.isLink) {
        place(heading, cardFont(12, QFont::DemiBold, dpi), Tone::secondary, 1);
        place(shown.cardTitle, cardFont(14, QFont::DemiBold, dpi), Tone::primary, 1);
        if (shown.cardDetail)
            place(*shown.cardDetail, cardFont(12, QFont::Normal, dpi), Tone::secondary, 2);
        place(m_inputs.sourceLabel, cardFont(11, QFont::Normal, dpi), Tone::tertiary, 1);
    } else {
        place(heading, cardFont(11, QFont::DemiBold, dpi), Tone::secondary, 1);
        // A link's title may wrap onto two lines.
        place(shown.cardLinkTitle, cardFont(13, QFont::DemiBold, dpi), Tone::primary, 2);
        if (shown.cardURLText) {
            // The link symbol at 8, 3 apart from the address in the
            // monospaced design at 9.5, truncated in the middle.
            const QFont font = cardFont(9.5, QFont::Normal, dpi, true);
            // The address row is at least as tall as the 8-pixel symbol, and the symbol is centred
            // in it vertically.
            const qreal rowHeight = qMax<qreal>(8, QFontMetricsF(font).lineSpacing());
            result.urlSymbol = QRectF(textX, y + (rowHeight - 8) / 2, 8, 8);
            const qreal addressX = textX + 8 + 3;
            TextBlock address{
                wrappedLines(*shown.cardURLText, font, qMax<qreal>(1, width - padding - addressX), 1, Qt::ElideMiddle),
                font, Tone::secondary, QPointF(addressX, y)};
            result.urlRow = QRectF(textX, y, textWidth, rowHeight);
            result.texts.push_back(std::move(address));
            y += rowHeight + spacing;
        }
        // A missing description keeps its line, holding a single space.
        const QFont descriptionFont = cardFont(10.5, QFont::Normal, dpi);
        // Two lines of description at most, from the rebuilt card once the lookups have answered.
        result.texts.push_back(TextBlock{
            wrappedLines(shown.cardLinkDescription.value_or(QStringLiteral(" ")), descriptionFont, textWidth, 2),
            descriptionFont, Tone::secondary, QPointF(textX, y)});
        // The description row advances a fixed 26 pixels, whatever the number of its lines.
        y += 26 + spacing;
        place(m_inputs.sourceLabel, cardFont(10, QFont::Normal, dpi), Tone::tertiary, 1);
    }
    // The last block's trailing spacing and the top padding are removed. The card is then the
    // taller of the icon and the text, plus padding above and below, so a link card is at least 14
    // + 96 + 14 = 124 high.
    const qreal stackHeight = y - spacing - padding;
    result.height = padding + qMax(iconEdge, stackHeight) + padding;
    return result;
}

int RemoteCopyOverlayView::heightForWidth(int width) const
{
    // Rounded up, so a fractional height never clips the last line.
    return int(std::ceil(layout(width).height));
}

QSize RemoteCopyOverlayView::sizeHint() const
{
    return QSize(cardWidth, heightForWidth(cardWidth));
}

void RemoteCopyOverlayView::paintEvent(QPaintEvent *)
{
    const RemoteCopyOverlayCard &shown = m_card;
    const Layout placed = layout(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything is drawn shifted by the drag offset. The widget itself does not move.
    painter.translate(m_horizontalDragOffset, 0);

    // The card: a translucent fill (the window is opaque without a
    // compositing manager, and the fill then looks solid) and a light edge.
    const QRectF cardRect(0, 0, width(), height());
    // The window colour at 92% opacity.
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.92f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(cardRect, 12, 12);
    // A white edge at alpha 51 of 255.
    strokeInside(painter, cardRect, 12, QColor(255, 255, 255, 51));

    const qreal ratio = devicePixelRatioF();
    // The thumbnail is clipped to a radius of 10. save and restore keep that clip off the text
    // drawn afterwards.
    if (placed.isLink) {
        QPainterPath clip;
        clip.addRoundedRect(placed.icon, 10, 10);
        painter.save();
        painter.setClipPath(clip);
        if (!m_linkImage.isNull()) {
            // Scaled to fill, the aspect ratio kept.
            const QSizeF size = QSizeF(m_linkImage.size()).scaled(placed.icon.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(placed.icon.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter.drawImage(target, m_linkImage);
        } else {
            // With no image, whether still loading or unavailable, the thumbnail is the kind's
            // tint with a 24-pixel link symbol centred on it (12 is half of 24).
            painter.fillRect(placed.icon, shown.kindTint);
            const QPixmap symbol = SymbolIcons::pixmap(u"link", 24, QColor(255, 255, 255, 230), ratio);
            painter.drawPixmap(placed.icon.center() - QPointF(12, 12), symbol);
        }
        painter.restore();
        strokeInside(painter, placed.icon, 10, QColor(255, 255, 255, 41));
        // urlSymbol stays empty when the layout has no address row.
        if (!placed.urlSymbol.isEmpty()) {
            painter.drawPixmap(placed.urlSymbol.topLeft(),
                               SymbolIcons::pixmap(u"link", 8, toned(palette(), Tone::secondary), ratio));
        }
    } else if (shown.swatchColor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*shown.swatchColor);
        painter.drawRoundedRect(placed.icon, 9, 9);
        strokeInside(painter, placed.icon, 9, QColor(255, 255, 255, 115));
    } else {
        // The kind's symbol in white on its tint; never a picture of an image.
        painter.setPen(Qt::NoPen);
        painter.setBrush(shown.kindTint);
        painter.drawRoundedRect(placed.icon, 9, 9);
        const QPixmap symbol = SymbolIcons::pixmap(shown.symbol, 17, Qt::white, ratio);
        // 8.5 is half the 17-pixel symbol, which centres it in the icon.
        painter.drawPixmap(placed.icon.center() - QPointF(8.5, 8.5), symbol);
    }

    for (const TextBlock &block : placed.texts) {
        painter.setFont(block.font);
        painter.setPen(toned(palette(), block.tone));
        const QFontMetricsF metrics(block.font);
        for (qsizetype i = 0; i < block.lines.size(); ++i)
            painter.drawText(block.origin + QPointF(0, i * metrics.lineSpacing() + metrics.ascent()),
                             block.lines.at(i));
    }
}

bool RemoteCopyOverlayView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const RemoteCopyOverlayCard &shown = m_card;
        const Layout placed = layout(width());
        // The pointer position is shifted back by the drag offset, so hit-testing matches the
        // shifted drawing.
        const QPointF position = QPointF(help->pos()) - QPointF(m_horizontalDragOffset, 0);
        // Over the address row the tooltip is the full address, tied to that row's rectangle so
        // that Qt hides it once the pointer leaves the row.
        if (shown.cardURLText && placed.urlRow.contains(position))
            QToolTip::showText(help->globalPos(), *shown.cardURLText, this, placed.urlRow.toRect());
        else
            QToolTip::showText(help->globalPos(), shown.toolTip, this);
        // Tooltip events are always consumed here and never reach QWidget.
        return true;
    }
    return QWidget::event(event);
}

void RemoteCopyOverlayView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to QWidget unchanged. The right button's context menu is handled
    // separately.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Stops a running spring or throw animation, so the new gesture is not fought by the old one.
    if (m_offsetAnimation)
        m_offsetAnimation->stop();
    m_gesture = Gesture::pending;
    m_pressPosition = event->position();
    // The velocity samples restart at each press.
    m_samples = {Sample{event->timestamp(), event->position()}};
}

void RemoteCopyOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no pending gesture, or with the left button no longer held, are not part of a
    // gesture.
    if (m_gesture == Gesture::none || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->position() - m_pressPosition;
    const bool mostlyHorizontal = std::abs(translation.x()) > horizontalRatio * std::abs(translation.y());
    if (m_gesture == Gesture::pending) {
        // A throw needs at least 10 pixels of travel with |x| > 1.1 × |y|. A travel of (12, 5)
        // becomes a throw because 12 > 5.5. A travel of (6, 8) becomes a drag once its Manhattan
        // length reaches Qt's start-drag distance.
        if (std::hypot(translation.x(), translation.y()) >= minimumThrowDistance && mostlyHorizontal) {
            m_gesture = Gesture::throwing;
        } else if (translation.manhattanLength() >= QApplication::startDragDistance()) {
            // Any other drag carries the item out.
            m_gesture = Gesture::none;
            // The drag ends the gesture, so its release neither clicks nor throws.
            std::unique_ptr<QMimeData> data = m_inputs.actions->dragMimeData();
            // An injected startDrag takes the data in place of the view's own QDrag.
            if (m_inputs.startDrag) {
                m_inputs.startDrag(std::move(data));
            } else {
                // The window outlives any card, so the drag survives a new
                // card replacing this one while it runs.
                auto *drag = new QDrag(window());
                drag->setMimeData(data.release());
                // exec blocks until the drop or cancel. The drag offers a copy only.
                drag->exec(Qt::CopyAction);
            }
            return;
        } else {
            // A small move that is neither a throw nor a drag leaves the gesture pending, and a
            // release then still counts as a click.
            return;
        }
    }
    // The move that starts a throw falls through to here as well, so the drawing follows from its
    // first sample.
    m_samples.push_back(Sample{event->timestamp(), event->position()});
    // The drawing follows x while the travel is mostly horizontal and snaps back to 0 otherwise.
    setHorizontalDragOffset(mostlyHorizontal ? translation.x() : 0);
}

void RemoteCopyOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_gesture == Gesture::none)
        return QWidget::mouseReleaseEvent(event);
    // The gesture is cleared before acting, so nothing below can see it still in progress.
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    // Still pending at the release means no threshold was crossed, which is a click. The primary
    // action runs only when the actions allow it.
    if (gesture == Gesture::pending) {
        // A click.
        if (m_inputs.actions->canPerformPrimaryAction())
            m_inputs.actions->performPrimaryAction();
        return;
    }
    m_samples.push_back(Sample{event->timestamp(), event->position()});
    // The velocity over the last moves: a pointer that rested before the
    // release has none.
    const Sample &last = m_samples.back();
    auto first = m_samples.begin();
    // Samples more than 100 ms older than the last one are skipped. With samples at 0, 50, 120 and
    // 130 ms, the velocity is measured from the 50-ms sample over 80 ms. The loop stops at the
    // last sample at the latest.
    while (last.timestamp - first->timestamp > velocityWindowMs)
        ++first;
    QPointF velocity; // pixels per second
    // Samples with equal timestamps leave the velocity at zero rather than dividing by zero.
    if (last.timestamp > first->timestamp)
        velocity = (last.position - first->position) / (double(last.timestamp - first->timestamp) / 1000.0);
    const QPointF translation = event->position() - m_pressPosition;
    // The predicted end adds 0.2 s of momentum to the travel. A travel of 40 pixels at 1000 pixels
    // per second predicts 240.
    endThrow(translation, translation + velocity * projectionSeconds);
}

void RemoteCopyOverlayView::endThrow(QPointF translation, QPointF predictedEnd)
{
    // The direction depends on the actual and predicted travel relative to the card's width.
    const std::optional<UniversalClipboardCardThrowDirection> direction = universalClipboardCardThrowDirection(
        translation.x(), translation.y(), predictedEnd.x(), predictedEnd.y(), cardWidth);
    if (!direction) {
        // No throw: the drawing springs back to 0 over the spring's settling time.
        animateOffset(0, int(EasingCurves::springSettlingTime(springBack).count()),
                      EasingCurves::springCurve<springBack>());
        return;
    }
    // Thrown: the drawing slides 380 pixels to that side in 140 ms.
    animateOffset(*direction == UniversalClipboardCardThrowDirection::left ? -thrownOffset : thrownOffset, 140,
                  EasingCurves::easeOut());
    // Without waiting for the content: the window leaves on that side.
    m_inputs.actions->throwCard(*direction);
}

void RemoteCopyOverlayView::animateOffset(qreal target, int milliseconds, const QEasingCurve &curve)
{
    // Any running offset animation is stopped first, so only one drives the offset. The new one
    // starts from wherever the offset is now.
    if (m_offsetAnimation)
        m_offsetAnimation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(m_horizontalDragOffset);
    animation->setEndValue(target);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setHorizontalDragOffset(value.toReal()); });
    m_offsetAnimation = animation;
    // DeleteWhenStopped frees the animation when it finishes or is stopped.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RemoteCopyOverlayView::enterEvent(QEnterEvent *event)
{
    // Tells the presenter the pointer is on the card, which pauses the dismiss timer.
    reportHover(true);
    QWidget::enterEvent(event);
}

void RemoteCopyOverlayView::leaveEvent(QEvent *event)
{
    // The card's own menu holds the pointer in the card.
    if (!m_menuOpen)
        reportHover(false);
    QWidget::leaveEvent(event);
}

void RemoteCopyOverlayView::reportHover(bool inside)
{
    // The hover callback may be empty, and then nothing is reported.
    if (m_inputs.onHoverChanged)
        m_inputs.onHoverChanged(inside);
}

void RemoteCopyOverlayView::contextMenuEvent(QContextMenuEvent *event)
{
    // Decided now, from what the actions answer now.
    const QList<RemoteCopyOverlayMenu::Entry> entries =
        RemoteCopyOverlayMenu::entries(RemoteCopyOverlayMenu::Conditions::of(*m_inputs.actions));
    // The menu is a child of this view and deletes itself when it closes.
    auto *menu = new ModelMenu(RemoteCopyOverlayMenu::menu(entries, m_inputs.actions), palette(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // While the menu is open, leave events are not reported, so the dismiss timer stays paused.
    m_menuOpen = true;
    connect(menu, &QMenu::aboutToHide, this, [this] {
        m_menuOpen = false;
        // When the menu hides, the pointer's real position is reported. A pointer that left the
        // card during the menu restarts the timer.
        reportHover(rect().contains(mapFromGlobal(QCursor::pos())));
    });
    menu->popup(event->globalPos());
}

void RemoteCopyOverlayView::startLinkLookups()
{
    // Only link items with a valid URL look anything up. Every other card counts as finished at
    // once.
    const std::optional<QUrl> url = m_inputs.request.kind == ContentKind::link ? m_card.cardURL : std::nullopt;
    if (!url) {
        m_lookupsFinished = true;
        return;
    }
    // Without a given pool, the lookups run on Qt's global pool.
    QThreadPool *const pool = m_inputs.lookupPool ? m_inputs.lookupPool : QThreadPool::globalInstance();
    // The client is copied, so the worker lambdas hold no reference into this view.
    const LinkMetadataClient client = m_inputs.linkMetadata;
    // The request's own metadata is used as it is, without a lookup.
    const QFuture<std::optional<LinkMetadata>> metadata =
        m_inputs.request.linkMetadata ? QtFuture::makeReadyFuture(m_inputs.request.linkMetadata)
                                      : QtConcurrent::run(pool, [client, url = *url] { return client.metadata(url); });
    // The metadata result is handled through continueOn, with this view as the context.
    continueOn(this, metadata, [this, client, pool, url = *url](const QFuture<std::optional<LinkMetadata>> &found) {
        m_resolvedLinkMetadata = found.result();
        // The card is rebuilt with the resolved metadata, so its link title and description change
        // and the view repaints.
        m_card = RemoteCopyOverlayCard::make(m_inputs.request, m_resolvedLinkMetadata);
        update();
        std::optional<QUrl> imageURL;
        // The metadata's image address is passed on only when strict parsing accepts it. Otherwise
        // the client gets the page URL with no image URL.
        if (m_resolvedLinkMetadata && m_resolvedLinkMetadata->imageURL) {
            const QUrl parsed(*m_resolvedLinkMetadata->imageURL, QUrl::StrictMode);
            if (parsed.isValid())
                imageURL = parsed;
        }
        // The picture is decoded there too, at the size the card draws it.
        const QFuture<QImage> image = QtConcurrent::run(pool, [client, url, imageURL] {
            const std::optional<QByteArray> bytes = client.image(url, imageURL);
            // The image is decoded at 96 × 3 = 288 pixels, three times the thumbnail's edge.
            const std::optional<QImage> decoded = bytes ? ImageDecoder::decode(*bytes, 96 * 3) : std::nullopt;
            // A failed fetch or decode gives a null image, which paint draws as the tint with the
            // link symbol.
            return decoded.value_or(QImage());
        });
        continueOn(this, image, [this](const QFuture<QImage> &decoded) {
            m_linkImage = decoded.result();
            // The lookups count as finished only after the image stage, whether or not it yielded
            // an image.
            m_lookupsFinished = true;
            update();
        });
    });
}

} // namespace quorin
