/*
 * Draws one history item as a card widget and exposes its painted texts to assistive technology.
 * setInputs compares the new values with the old ones and, when they differ, updates the busy
 * indicator and interpretation section and schedules a repaint. Each paint builds a CardSceneInput
 * through sceneInput(true), which also starts or abandons the link picture and favicon loads on
 * the network executor. Their answers come back through setLinkImageData and setFaviconData, which
 * repaint. The scene is laid out again only when that input differs from the one last painted. The
 * blurred shadow is built once per layout and ratio and kept in QPixmapCache.
 */
#include "PanelFeature/Cards/ClipCardView.h"

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/RelativeAge.h"
#include "Domain/Interpretation/InterpretationTitle.h"
#include "PanelFeature/Cards/CardImageCache.h"
#include "PanelFeature/Cards/CardPainter.h"
#include "PanelFeature/Cards/InterpretationSection.h"
#include "PanelFeature/Style/BusyIndicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QToolTip>

namespace quorin {

namespace {

// Part of the favicon task's key, so a change from one variant to another starts a new favicon
// load even for the same host.
enum LinkLayoutVariant { withoutPicture, stacked, overlay };

bool samePicture(const std::optional<QImage> &a, const std::optional<QImage> &b)
{
    // Two absent pictures match; two present ones match only on equal cacheKey, which compares
    // image identity, not pixels. A picture decoded again with the same pixels therefore counts as
    // different and forces a new layout.
    return a.has_value() == b.has_value() && (!a || a->cacheKey() == b->cacheKey());
}

// Whether two inputs lay out alike (pictures by identity).
bool sameScene(const CardSceneInput &a, const CardSceneInput &b)
{
    // Compares each field of CardSceneInput; a false result makes paintEvent lay the card out
    // again.
    return a.layout == b.layout && a.presentation == b.presentation && a.kind == b.kind && a.itemTitle == b.itemTitle
           && a.headerTitle == b.headerTitle && a.age == b.age && a.hasInterpretation == b.hasInterpretation
           && a.isInterpretationLoading == b.isInterpretationLoading && a.isInPinboard == b.isInPinboard
           && a.hasLinkImageData == b.hasLinkImageData && samePicture(a.appIcon, b.appIcon)
           && samePicture(a.thumbnail, b.thumbnail) && samePicture(a.linkPicture, b.linkPicture)
           && samePicture(a.favicon, b.favicon);
}

// ---- accessibility -----------------------------------------------------------

// One painted text of a card, as static text.
class CardTextAccessible final : public QAccessibleInterface {
public:
    // The QPointer turns null when the card is destroyed, and isValid then reports false. The
    // index counts only elements with an accessible name in the painted scene.
    CardTextAccessible(ClipCardView *card, int index) : m_card(card), m_index(index) {}

    // The same index can become invalid after a later paint lists fewer named elements.
    bool isValid() const override { return m_card && m_index < int(elements().size()); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_card ? m_card->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_card.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override
    {
        // Only the name is given; every other text type is empty.
        return type == QAccessible::Name && isValid() ? elements().at(m_index).accessibleName : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // The element rect, in card coordinates, is rounded outward to whole pixels and then moved
        // to screen coordinates with its size kept.
        const QRect local = elements().at(m_index).rect.toAlignedRect();
        return QRect(m_card->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override { return {}; }

private:
    QList<CardElement> elements() const;

    QPointer<ClipCardView> m_card;
    const int m_index;
};

// Keeps only the elements with an accessible name, in paint order. Both accessible classes go
// through this function, so index i means the same element in each.
QList<CardElement> listedElements(const CardScene &scene)
{
    QList<CardElement> listed;
    for (const CardElement &element : scene.elements) {
        if (!element.accessibleName.isEmpty())
            listed.append(element);
    }
    return listed;
}

QList<CardElement> CardTextAccessible::elements() const
{
    // Reads the painted scene, not scene(): before the first paint the card lists no texts.
    return m_card ? listedElements(m_card->paintedScene()) : QList<CardElement>();
}

// The card: its painted texts, then its child widgets (the busy indicator
// while shown, the interpretation section).
class CardAccessible final : public QAccessibleWidget {
public:
    explicit CardAccessible(ClipCardView *card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    ~CardAccessible() override
    {
        for (const QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Recomputed at each call, since the painted scene and the shown widgets change between calls.
    int childCount() const override { return textCount() + int(shownWidgets().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int texts = textCount();
        if (index < 0)
            return nullptr;
        if (index < texts) {
            // Interfaces are registered lazily and kept by position, so asking for child 2 first
            // registers 0, 1 and 2. A kept id stands for the i-th named element of whatever scene
            // is painted at the time.
            while (m_ids.size() <= index) {
                m_ids.append(
                    QAccessible::registerAccessibleInterface(new CardTextAccessible(card(), int(m_ids.size()))));
            }
            return QAccessible::accessibleInterface(m_ids.at(index));
        }
        const QList<QWidget *> widgets = shownWidgets();
        // The widgets come after the texts. With three texts and both widgets shown, index 3 is
        // the busy indicator and 4 is the section.
        return index - texts < widgets.size() ? QAccessible::queryAccessibleInterface(widgets.at(index - texts))
                                              : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A linear search through child(), which may register text interfaces as a side effect.
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }

private:
    ClipCardView *card() const { return static_cast<ClipCardView *>(widget()); }
    int textCount() const { return int(listedElements(card()->paintedScene()).size()); }
    QList<QWidget *> shownWidgets() const
    {
        QList<QWidget *> widgets;
        // The busy indicator comes first, then the section; a null or hidden widget is skipped.
        for (QWidget *child : {static_cast<QWidget *>(card()->busyIndicator()),
                               static_cast<QWidget *>(card()->interpretationSection())}) {
            if (child && !child->isHidden())
                widgets.append(child);
        }
        return widgets;
    }

    // Mutable so that the const child() can register interfaces; the destructor deletes them all.
    mutable QList<QAccessible::Id> m_ids;
};

QAccessibleInterface *cardAccessibleFactory(const QString &className, QObject *object)
{
    // Matches the namespaced class name; anything else goes to the interpretation section's
    // factory, so one installed factory serves both.
    if (className == QLatin1StringView("quorin::ClipCardView") && object && object->isWidgetType())
        return new CardAccessible(static_cast<ClipCardView *>(object));
    return interpretationSectionAccessible(className, object);
}

void installAccessibilityOnce()
{
    // The static local is initialised once, so the factory is installed once however many cards
    // are created.
    static const bool installed = [] {
        QAccessible::installFactory(cardAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// ---- the shadow --------------------------------------------------------------

constexpr int shadowMargin = 12;
// The alpha of the rounded rect before the blur; shadowMargin gives the blur room to spread beyond
// the frame.
constexpr qreal shadowOpacity = 0.35;

// Three box blurs of radius 2 on the alpha channel: about a blur of 6.
void blurAlpha(QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    // Works on a copy of the alpha channel as ints. The scanline casts need 32-bit pixels, which
    // the caller provides with Format_ARGB32.
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(line[x]);
    }
    std::vector<int> next(alpha.size());
    constexpr int radius = 2;
    // Each pass is a horizontal then a vertical box of five pixels. Out-of-range neighbours are
    // clamped to the edge pixel, and integer division truncates, so a sum of 1274 gives 254.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int d = -radius; d <= radius; ++d)
                    sum += alpha[size_t(y) * width + qBound(0, x + d, width - 1)];
                next[size_t(y) * width + x] = sum / (2 * radius + 1);
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int d = -radius; d <= radius; ++d)
                    sum += next[size_t(qBound(0, y + d, height - 1)) * width + x];
                alpha[size_t(y) * width + x] = sum / (2 * radius + 1);
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, alpha[size_t(y) * width + x]);
    }
}

} // namespace

bool ClipCardInputs::sameValues(const ClipCardInputs &other) const
{
    // Leaves out the action closures, which cannot be compared.
    return item == other.item && index == other.index && isFocused == other.isFocused
           && interpretation == other.interpretation && mapSnapshot == other.mapSnapshot
           && isInterpretationLoading == other.isInterpretationLoading
           && isMapSnapshotLoading == other.isMapSnapshotLoading
           && focusedInterpretationValueIndex == other.focusedInterpretationValueIndex
           && isInPinboard == other.isInPinboard;
}

ClipCardView::ClipCardView(std::shared_ptr<const ClipCardEnvironment> environment, ClipCardInputs inputs,
                           QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_inputs(std::move(inputs))
{
    // Preconditions: an environment with an image cache and a clock.
    Q_ASSERT(m_environment && m_environment->images && m_environment->clock);
    installAccessibilityOnce();
    // The card takes no keyboard focus; its parent handles keys.
    setFocusPolicy(Qt::NoFocus);
    // Left non-opaque because the corners outside the rounded frame are not painted, and what lies
    // behind must show through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFixedSize(CardMetrics::of(m_environment->layout).frame.toSize());
    // The cache signals any decoded picture; the card repaints only when its last sceneInput found
    // its own link picture still decoding.
    connect(m_environment->images, &CardImageCache::decoded, this, [this] {
        if (m_waitingForPicture)
            update();
    });
    updateChildren();
}

ClipCardView::~ClipCardView() = default;

void ClipCardView::setInputs(ClipCardInputs inputs)
{
    // Compared before the move, because the move replaces m_inputs.
    const bool changed = !inputs.sameValues(m_inputs);
    m_inputs = std::move(inputs);
    // The inputs are stored even when unchanged, so new action closures are kept without a
    // repaint.
    if (!changed)
        return;
    updateChildren();
    update();
}

void ClipCardView::updateChildren()
{
    const CardMetrics metrics = CardMetrics::of(m_environment->layout);
    // The content runs from the bottom of the header for contentHeight; values are truncated to
    // int.
    const QRect content(0, int(metrics.headerHeight), int(metrics.frame.width()), int(metrics.contentHeight()));
    if (m_inputs.isInterpretationLoading) {
        if (!m_busy) {
            m_busy = new BusyIndicator(this);
            m_busy->setAccessibleName(tr("Analyzing clipboard text"));
        }
        // Over the content, in its top-trailing corner.
        m_busy->move(content.right() + 1 - 8 - BusyIndicator::edge, content.top() + 8);
        m_busy->show();
        m_busy->raise();
    } else if (m_busy) {
        m_busy->hide();
    }
    if (m_inputs.interpretation) {
        if (!m_section)
            m_section = new InterpretationSection(this);
        m_section->setGeometry(content);
        m_section->setInputs(m_inputs, *m_environment);
        m_section->show();
        // A section created after the indicator would stack above it, so the indicator is raised
        // again.
        if (m_busy)
            m_busy->raise();
    } else if (m_section) {
        // Its button may be the one whose action led here.
        m_section->hide();
        // Deleted later rather than now, so a button in the section that triggered this call is
        // not destroyed while its signal is still being handled.
        m_section->deleteLater();
        m_section = nullptr;
    }
}

CardSceneInput ClipCardView::sceneInput(bool startTasks)
{
    const ClipCardEnvironment &environment = *m_environment;
    // Falls back to the command modifier when no reader of the setting is given.
    const QuickPasteModifier modifier =
        environment.quickPasteModifier ? environment.quickPasteModifier() : QuickPasteModifier::command;
    CardSceneInput input{
        .layout = environment.layout,
        .presentation = CardPresentation(m_inputs.item, m_inputs.index, modifier),
        .kind = m_inputs.item.kind,
        .itemTitle = m_inputs.item.title,
        .hasInterpretation = m_inputs.interpretation.has_value(),
        .isInterpretationLoading = m_inputs.isInterpretationLoading,
        .isInPinboard = m_inputs.isInPinboard,
    };
    input.headerTitle = m_inputs.interpretation ? interpretationTitle(m_inputs.interpretation->sourceFormat)
                                                : input.presentation.kindLabel;
    // Computed from the clock at each call, so a change in the age text forces a new layout.
    input.age = relativeAge(m_inputs.item.lastCopiedAt, environment.clock->now(), environment.locale);
    const qreal ratio = devicePixelRatioF();
    if (environment.appIcon)
        input.appIcon = environment.appIcon(m_inputs.item.sourceBundleID, CardMetrics::iconEdge, ratio);

    CardImageCache &images = *environment.images;
    // Cleared here and set again only when the link picture is still decoding.
    m_waitingForPicture = false;
    // Link content applies only without an interpretation, as does the thumbnail below.
    const bool link = !m_inputs.interpretation && m_inputs.item.kind == ContentKind::link;
    if (!m_inputs.interpretation && m_inputs.item.kind == ContentKind::image && environment.thumbnail) {
        if (const std::optional<QByteArray> bytes = environment.thumbnail(m_inputs.item.id()))
            input.thumbnail = images.image(*bytes, thumbnailPixelSize(environment.layout, ratio));
    }
    if (link) {
        input.hasLinkImageData = m_linkImageData.has_value();
        // No data gives withoutPicture; with data, the pinboard gives overlay and anything else
        // gives stacked. This is read before the tasks run.
        const int variant = !m_linkImageData ? withoutPicture : m_inputs.isInPinboard ? overlay : stacked;
        // Only paints start or abandon tasks; scene() passes false, though it still rewrites
        // m_waitingForPicture.
        if (startTasks) {
            runLinkImageTask(input.presentation);
            runFaviconTask(input.presentation, variant);
            // Read again because runLinkImageTask can clear the data synchronously for an invalid
            // page URL.
            input.hasLinkImageData = m_linkImageData.has_value();
        }
        if (m_linkImageData) {
            const bool isOverlay = m_inputs.isInPinboard;
            // The outer optional is empty while decoding is still under way; the inner one is the
            // decode result.
            const std::optional<std::optional<QImage>> picture = images.imageInBackground(
                *m_linkImageData, linkPicturePixelSize(environment.layout, isOverlay, ratio),
                isOverlay ? CardImageCache::Variant::desaturated : CardImageCache::Variant::plain);
            if (picture)
                input.linkPicture = *picture;
            else
                m_waitingForPicture = true;
        }
        if (m_faviconData)
            input.favicon = images.image(*m_faviconData, faviconPixelSize(ratio));
    } else if (startTasks) {
        // Leaving link content abandons pending link answers.
        leaveLinkContent();
    }
    return input;
}

CardScene ClipCardView::scene() const
{
    // sceneInput is non-const; with false it changes only m_waitingForPicture.
    return CardScene::layOut(const_cast<ClipCardView *>(this)->sceneInput(false));
}

void ClipCardView::runLinkImageTask(const CardPresentation &presentation)
{
    // Body text plus image URL: the same key means the load already started is kept and no new
    // request is made.
    const QString key = presentation.bodyText + u'|' + presentation.linkImageURL.value_or(QString());
    if (m_linkImageTask.key == key)
        return;
    m_linkImageTask.key = key;
    // Every new run makes answers from earlier runs stale; the continuation drops them.
    const quint64 run = ++m_linkImageTask.run;
    const QUrl page(presentation.bodyText, QUrl::StrictMode);
    // An empty or unparsable page URL gives no picture, and any earlier data is cleared.
    if (presentation.bodyText.isEmpty() || !page.isValid()) {
        setLinkImageData(std::nullopt);
        return;
    }
    std::optional<QUrl> image;
    if (presentation.linkImageURL) {
        if (const QUrl parsed(*presentation.linkImageURL, QUrl::StrictMode); parsed.isValid())
            image = parsed;
    }
    const QFuture<std::optional<QByteArray>> loaded =
        runOn(m_environment->network, [load = m_environment->linkImage, page, image] { return load(page, image); });
    continueOn(this, loaded, [this, run](const QFuture<std::optional<QByteArray>> &finished) {
        if (run != m_linkImageTask.run)
            return;
        // Data is stored only when finishedResult yields a value; otherwise the previous data
        // stays.
        if (std::optional<std::optional<QByteArray>> data = finishedResult(finished))
            setLinkImageData(std::move(*data));
    });
}

void ClipCardView::runFaviconTask(const CardPresentation &presentation, int layoutVariant)
{
    // For host "a.b" and variant 2 the key is "+a.b|2"; without a host it is "|2".
    const QString key =
        (presentation.host ? u'+' + *presentation.host : QString()) + u'|' + QString::number(layoutVariant);
    if (m_faviconTask.key == key)
        return;
    m_faviconTask.key = key;
    const quint64 run = ++m_faviconTask.run;
    if (!presentation.host) {
        setFaviconData(std::nullopt);
        return;
    }
    const QFuture<std::optional<QByteArray>> loaded = runOn(
        m_environment->network, [load = m_environment->favicon, host = *presentation.host] { return load(host); });
    continueOn(this, loaded, [this, run](const QFuture<std::optional<QByteArray>> &finished) {
        if (run != m_faviconTask.run)
            return;
        if (std::optional<std::optional<QByteArray>> data = finishedResult(finished))
            setFaviconData(std::move(*data));
    });
}

void ClipCardView::leaveLinkContent()
{
    // Answers still on their way belong to content that is gone.
    for (LinkTask *task : {&m_linkImageTask, &m_faviconTask}) {
        // Only a task that has a key is touched. Bumping run drops its pending answer, and
        // clearing the key makes a return to the same link load again. Stored data is kept.
        if (task->key) {
            task->key.reset();
            ++task->run;
        }
    }
}

void ClipCardView::setLinkImageData(std::optional<QByteArray> data)
{
    // Equal data causes no repaint, so an answer repeated during a paint does not loop.
    if (data == m_linkImageData)
        return;
    m_linkImageData = std::move(data);
    update();
}

void ClipCardView::setFaviconData(std::optional<QByteArray> data)
{
    if (data == m_faviconData)
        return;
    m_faviconData = std::move(data);
    update();
}

void ClipCardView::paintEvent(QPaintEvent *)
{
    ++m_paintCount;
    // Laid out again only when something it shows changed: most repaints
    // draw the same texts and pictures.
    CardSceneInput input = sceneInput(true);
    // The first paint always lays out; after that, only a changed input does.
    if (!m_paintedInput || !sameScene(input, *m_paintedInput)) {
        m_painted = CardScene::layOut(input);
        m_paintedInput = std::move(input);
    }
    QPainter painter(this);
    CardPainter::paint(painter, m_painted, m_environment->layout, m_inputs.isFocused, devicePixelRatioF());
}

bool ClipCardView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Looks up the tooltip in the painted scene, at the widget-local position.
        const QString text = m_painted.toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            // With no tooltip, any shown one is hidden; the event still counts as handled.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(boundedToolTip(text)), this);
        }
        return true;
    }
    return QWidget::event(event);
}

QPixmap ClipCardView::shadow(PanelCardLayout layout, qreal devicePixelRatio)
{
    // One entry per layout and ratio.
    const QString key = QStringLiteral("quorin-card-shadow:%1:%2").arg(int(layout)).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QSizeF frame = CardMetrics::of(layout).frame;
    // Frame plus a margin on each side, in device pixels: a 300×200 frame at ratio 2 gives
    // 648×448.
    const QSize pixels = ((frame + QSizeF(2 * shadowMargin, 2 * shadowMargin)) * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(shadowOpacity)));
        painter.drawRoundedRect(QRectF(QPointF(shadowMargin, shadowMargin), frame), CardMetrics::cornerRadius,
                                CardMetrics::cornerRadius);
    }
    blurAlpha(image);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Drawn at logical size, the frame plus 24 in each direction.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPointF ClipCardView::shadowOffset()
{
    // (−12, −9): centred horizontally over the card and dropped 3 pixels down.
    return QPointF(-shadowMargin, -shadowMargin + 3);
}

} // namespace quorin
