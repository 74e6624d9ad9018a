/*
 * Drives the card's life with one reusable window. `show` builds new actions and a new view for
 * each request, slides the window in from the right and arms the dismiss timer. `hoverChanged`
 * pauses and re-arms that timer. `dismiss` slides the window off on a side and orders it out when
 * the animation ends. A generation counter, raised by every `show`, ties each timer and slide-out
 * completion to the card that started it. Every callback reaches the presenter through a weak_ptr,
 * so callbacks that outlive it do nothing.
 */
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayPresenter.h"

#include "Core/EasingCurves.h"
#include "ScreenGeometry/ScreenGeometry.h"

namespace quorin {

std::shared_ptr<RemoteCopyOverlayPresenter> RemoteCopyOverlayPresenter::make(Environment environment)
{
    // The constructor is private, so the presenter is always owned by a shared_ptr. weak_from_this
    // then yields a live pointer for the callbacks.
    return std::shared_ptr<RemoteCopyOverlayPresenter>(new RemoteCopyOverlayPresenter(std::move(environment)));
}

RemoteCopyOverlayPresenter::RemoteCopyOverlayPresenter(Environment environment) : m_environment(std::move(environment))
{}

void RemoteCopyOverlayPresenter::show(const RemoteCopyOverlayRequest &request)
{
    // The old card's timer is cancelled before the generation is raised. That old card's slide-out
    // completion then fails its generation check.
    m_dismissTask.cancel();
    ++m_generation;

    // The card and its actions reach the presenter only through these,
    // which do nothing once it is gone.
    const std::weak_ptr<RemoteCopyOverlayPresenter> weak = weak_from_this();
    auto actions = std::make_shared<RemoteCopyOverlayActions>(
        request, m_environment.actions,
        [weak] {
            if (const auto presenter = weak.lock())
                presenter->dismiss(UniversalClipboardCardThrowDirection::right);
        },
        [weak](UniversalClipboardCardThrowDirection direction) {
            if (const auto presenter = weak.lock())
                presenter->dismiss(direction);
        });
    auto view = std::make_unique<RemoteCopyOverlayView>(RemoteCopyOverlayView::Inputs{
        .request = request,
        .sourceLabel = m_environment.sourceLabel(request.sourceBundleID),
        .actions = std::move(actions),
        .linkMetadata = m_environment.linkMetadata,
        .lookupPool = m_environment.lookupPool,
        .onHoverChanged =
            [weak](bool inside) {
                if (const auto presenter = weak.lock())
                    presenter->hoverChanged(inside);
            },
        .startDrag = m_environment.startDrag,
    });

    // The height never goes below minimumHeight. A view asking for 70 gets 84, while one asking
    // for 120 keeps 120.
    const QSizeF size(RemoteCopyOverlayView::cardWidth,
                      qMax(minimumHeight, qreal(view->heightForWidth(RemoteCopyOverlayView::cardWidth))));
    const ScreenLayout screens = m_environment.screens();
    const QPointF pointer = m_environment.pointer();
    // No enter event arrives for a pointer that is already under the new card. Its position is
    // therefore tested against the resting frame, and a pointer already inside arms no timer.
    const QRectF resting = ScreenGeometry::remoteCopyOverlayFrame(screens, pointer, size);
    m_pointerIsInside = resting.contains(pointer);

    // The window is made with the first card only. Later cards replace its view in place.
    if (!m_window)
        m_window = m_environment.makeWindow();
    m_window->setView(std::move(view));
    // Each card starts off-screen to the right and fully transparent, then slides to its resting
    // frame at full opacity over 180 ms.
    m_window->setFrame(
        ScreenGeometry::remoteCopyOverlayOffscreenFrame(screens, UniversalClipboardCardThrowDirection::right, resting));
    m_window->setOpacity(0);
    m_window->orderFrontWithoutActivating();
    // Set before the animation starts, so hover changes during the slide-in already pause or arm
    // the timer.
    m_cardIsUp = true;
    m_window->animate(resting, 1, slideIn, EasingCurves::easeOut(), {});
    scheduleDismiss();
}

void RemoteCopyOverlayPresenter::scheduleDismiss()
{
    m_dismissTask.cancel();
    if (m_pointerIsInside)
        return;
    const std::weak_ptr<RemoteCopyOverlayPresenter> weak = weak_from_this();
    // The timer captures the current generation. A card shown later raises the counter, so this
    // older timer cannot dismiss the newer card.
    m_dismissTask = m_environment.clock->schedule(dismissAfter, [weak, generation = m_generation] {
        // A cancelled timer never runs; a newer card cancels the older one.
        if (const auto presenter = weak.lock(); presenter && presenter->m_generation == generation)
            presenter->dismiss(UniversalClipboardCardThrowDirection::right);
    });
}

void RemoteCopyOverlayPresenter::hoverChanged(bool inside)
{
    // A card on its way out (the window slides away from the pointer) or
    // gone holds no timer.
    if (!m_cardIsUp)
        return;
    // The timer state follows every change: entering cancels it, and leaving restarts the full 6
    // seconds.
    m_pointerIsInside = inside;
    if (inside)
        m_dismissTask.cancel();
    else
        scheduleDismiss();
}

void RemoteCopyOverlayPresenter::dismiss(UniversalClipboardCardThrowDirection direction)
{
    m_dismissTask.cancel();
    // Reset here so that a later scheduleDismiss cannot stay blocked by a hover that no leave
    // event will end.
    m_pointerIsInside = false;
    // Before the first show there is no window, and only the cancel takes effect.
    if (!m_window)
        return;
    // Cleared before the slide-out, so hover events caused by the window moving away from the
    // pointer arm no timer.
    m_cardIsUp = false;
    // The target is computed from the window's current frame, so a card that is still sliding in
    // leaves from where it is.
    const QRectF target =
        ScreenGeometry::remoteCopyOverlayOffscreenFrame(m_environment.screens(), direction, m_window->frame());
    const std::weak_ptr<RemoteCopyOverlayPresenter> weak = weak_from_this();
    m_window->animate(target, 0, slideOut, EasingCurves::easeIn(), [weak, generation = m_generation] {
        // A card shown since this slide-out began stays up.
        if (const auto presenter = weak.lock(); presenter && presenter->m_generation == generation)
            presenter->m_window->orderOut();
    });
}

} // namespace quorin
