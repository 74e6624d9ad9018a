/*
 * The tab bar: cellRect splits the width into equal cells, and paintEvent draws the rounded
 * background, a glowing gradient pill at m_pill and each tab's symbol and title. mouseReleaseEvent
 * emits the tab whose cell was hit. setSelection moves the pill either through m_motion, whose
 * valueChanged handler writes m_pill and repaints, or at once. While no animation runs, painting
 * resets m_pill to the selected cell, so the pill keeps up when the bar is resized.
 */
#include "SettingsFeature/BrandTabBar.h"

#include "Core/EasingCurves.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

constexpr EasingCurves::Spring tabSpring{0.22, 0.85};
constexpr qreal padding = 3;
constexpr qreal spacing = 2;

} // namespace

BrandTabBar::BrandTabBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The duration comes from the spring's settling time, so the easing curve reaches its resting
    // value just as the animation ends.
    m_motion.setDuration(int(EasingCurves::springSettlingTime(tabSpring).count()));
    m_motion.setEasingCurve(EasingCurves::springCurve<tabSpring>());
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pill = value.toRectF();
        update();
    });
}

QSize BrandTabBar::sizeHint() const
{
    const QFontMetrics metrics(TextStyle::body());
    // The height fits one body line plus 12 and the padding above and below. The width of 400 is
    // only a hint, since the size policy lets the bar expand horizontally.
    return QSize(400, int(metrics.height() + 12 + 2 * padding));
}

QRectF BrandTabBar::cellRect(SettingsTab tab) const
{
    constexpr auto tabs = allCases<SettingsTab>();
    // This is the width left after the outer padding and the gaps between cells. With a width of
    // 400 and three tabs: 400 − 6 − 4 = 390, giving cells of 130, with the second starting at 3 +
    // 132 = 135.
    const qreal inner = width() - 2 * padding - spacing * (tabs.size() - 1);
    const qreal cell = inner / tabs.size();
    // The cell index is the enum's integer value, so the enum values must run 0, 1, 2… in the
    // order allCases lists them, or clicks, painting and the pill will point at different cells.
    const int index = int(tab);
    return QRectF(padding + index * (cell + spacing), padding, cell, height() - 2 * padding);
}

void BrandTabBar::setSelection(SettingsTab tab, bool animated)
{
    const QRectF target = cellRect(tab);
    // Before the first selection m_pill is null, so the pill jumps straight to its cell instead of
    // sliding out of an empty rectangle.
    const QRectF from = m_pill.isNull() ? target : m_pill;
    m_selection = tab;
    // Stopping first lets a new selection start from wherever the pill is mid-slide, because
    // m_pill still holds the last animated value.
    m_motion.stop();
    if (animated && from != target) {
        m_motion.setStartValue(from);
        m_motion.setEndValue(target);
        m_motion.start();
    } else {
        m_pill = target;
    }
    update();
}

void BrandTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        // The first cell that contains the release point wins; a release on the padding or in a
        // gap emits nothing.
        if (cellRect(tab).contains(event->position())) {
            Q_EMIT clicked(tab);
            return;
        }
    }
}

void BrandTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath background;
    background.addRoundedRect(bar, 11, 11);
    painter.fillPath(background, Brand::cardBackground(palette()));
    QColor border = Brand::hairline(palette());
    border.setAlphaF(0.7f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(background);

    if (!isAnimating())
        m_pill = cellRect(m_selection); // follows resizes
    painter.setPen(Qt::NoPen);
    QColor glow = Brand::blue();
    glow.setAlphaF(0.35f / 3);
    // Three glow layers, grown by 1, 2 and 3, each shifted 1 down and filled with brand blue at
    // alpha 0.35 / 3, build a soft halo under the pill.
    for (int layer = 0; layer < 3; ++layer) {
        const qreal grow = layer + 1;
        QPainterPath shadow;
        shadow.addRoundedRect(m_pill.translated(0, 1).adjusted(-grow, -grow, grow, grow), 8 + grow, 8 + grow);
        painter.fillPath(shadow, glow);
    }
    QPainterPath pill;
    pill.addRoundedRect(m_pill, 8, 8);
    painter.fillPath(pill, Brand::gradient(m_pill));

    QFont font = TextStyle::body();
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        const QRectF cell = cellRect(tab);
        const bool selected = tab == m_selection;
        const QColor color = selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        const QString text = title(tab);
        constexpr qreal symbolEdge = 11;
        // The symbol, a 6-point gap and the title are centred in the cell as one group; the text
        // is then drawn left-aligned from just after the symbol.
        const qreal total = symbolEdge + 6 + metrics.horizontalAdvance(text);
        qreal x = cell.center().x() - total / 2;
        const QPixmap symbol = SymbolIcons::pixmap(symbolName(tab), symbolEdge, color, devicePixelRatioF());
        if (!symbol.isNull())
            painter.drawPixmap(QPointF(x, cell.center().y() - symbolEdge / 2), symbol);
        x += symbolEdge + 6;
        painter.setPen(color);
        painter.drawText(QRectF(x, cell.top(), cell.right() - x, cell.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text);
    }
}

} // namespace quorin
