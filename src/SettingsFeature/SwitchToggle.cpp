/*
 * Paints a pill-shaped on/off switch on a checkable button, and dims other controls while they are
 * disabled. The switch lowers its own painter opacity. dimWhenDisabled instead attaches a Dimmer,
 * which watches the control's EnabledChange events and adds or removes an opacity effect at the
 * same 0.45 level.
 */
#include "SettingsFeature/SwitchToggle.h"

#include "SettingsFeature/SettingsBranding.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

constexpr qreal disabledOpacity = 0.45;

// Follows the control's enabled state with an opacity effect.
class Dimmer : public QObject {
public:
    // Parented to the control, so it is deleted with it; applying at once dims a control that is
    // already disabled.
    explicit Dimmer(QWidget *control) : QObject(control) { apply(control); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            apply(static_cast<QWidget *>(watched));
        // Returning false lets the control handle the event as usual.
        return false;
    }

private:
    static void apply(QWidget *control)
    {
        if (control->isEnabled()) {
            control->setGraphicsEffect(nullptr);
            return;
        }
        // Installing a new effect makes the widget delete its previous one, so effects do not pile
        // up.
        auto *effect = new QGraphicsOpacityEffect(control);
        effect->setOpacity(disabledOpacity);
        control->setGraphicsEffect(effect);
    }
};

} // namespace

SwitchToggle::SwitchToggle(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize SwitchToggle::sizeHint() const
{
    return QSize(34, 20);
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    // For the 34×20 hint the track is 32×18 at (1,1); a radius of 9 turns its ends into
    // semicircles.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(path, isChecked() ? Brand::blue() : Brand::hairline(palette()));
    // Here knob is 14, so its x is 17 when checked and 3 when not.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

void dimWhenDisabled(QWidget *control)
{
    control->installEventFilter(new Dimmer(control));
}

} // namespace quorin
