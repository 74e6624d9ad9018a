/*
 * Builds the conversion-details window's content from a ConversionDetailModel. While the model has
 * no presentation, only a centred busy indicator shows. Once it has one, rebuild discards the old
 * scrolled page and lays out a new one: a header, the original text, an optional map or colour
 * picture, one row per value and an optional notice, above a divider and a footer with the copy
 * and paste buttons. Model signals drive the view: presentationChanged rebuilds,
 * mapSnapshotChanged repaints only the map box, selection changes restyle the rows, and
 * selectionMoved scrolls the chosen row to the middle through a replaceable animator. A row click
 * goes through pick, which writes the selection to the model and scrolls, and left presses on the
 * view or its page background start a system move of the window.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailView.h"

#include "Core/EasingCurves.h"
#include "Imaging/ImageDecoder.h"
#include "PanelFeature/Cards/InterpretationSectionScene.h"
#include "PanelFeature/ConversionDetail/ConversionDetailModel.h"
#include "PanelFeature/ConversionDetail/ConversionDetailRow.h"
#include "PanelFeature/ConversionDetail/SelectableText.h"
#include "PanelFeature/Style/BusyIndicator.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace quorin {

namespace {

using PanelTheme::white;

QString translated(const char *text)
{
    // Every string in this file is looked up under the one context "ConversionDetailView",
    // whichever helper asks for it.
    return QCoreApplication::translate("ConversionDetailView", text);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *shown = new QLabel(text, parent);
    shown->setFont(font);
    // Plain text, so a headline, source part or notice from the model is shown literally and never
    // read as rich-text markup.
    shown->setTextFormat(Qt::PlainText);
    // The colour goes in through the WindowText role, which QLabel paints its text with, instead
    // of a per-label style sheet.
    QPalette colours = shown->palette();
    colours.setColor(QPalette::WindowText, color);
    shown->setPalette(colours);
    return shown;
}

// "ORIGINAL COPIED TEXT", "ALL RESULTS": 10 bold, tracking 0.5, white 0.48.
QLabel *caption(const QString &text, QWidget *parent)
{
    QFont font = PanelTheme::font(10, PanelTheme::bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return label(text, font, white(0.48), parent);
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A painted block of the page: the kind's tile, the map box or the swatch.
class Picture final : public QWidget {
public:
    // tile paints the accent square with the kind's symbol, map paints the snapshot or a
    // placeholder, and swatch paints the colour with a thin border.
    enum class Mode { tile, map, swatch };

    Picture(Mode mode, QWidget *parent) : QWidget(parent), m_mode(mode) {}

    // These fields are read only by paintEvent, so after changing one the caller has to call
    // update, as the map-snapshot handler in the constructor does.
    QString symbol;
    QColor color;
    std::optional<QImage> image;

protected:
    // Ignoring the press passes it on to the parent page, so the view's event filter can start a
    // window move from a picture too.
    void mousePressEvent(QMouseEvent *event) override { event->ignore(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect());
        // The device pixel ratio goes to the symbol pixmaps so that they are rendered at the
        // screen's density instead of being upscaled.
        const qreal ratio = devicePixelRatioF();
        switch (m_mode) {
        case Mode::tile: {
            QColor fill = PanelTheme::accent();
            fill.setAlphaF(0.72);
            painter.fillPath(rounded(box, 10), fill);
            drawSymbol(painter, symbol, 18, white(), ratio);
            break;
        }
        case Mode::map:
            painter.setClipPath(rounded(box, 10));
            if (image) {
                // Filling the box, the overflow cut.
                const QSizeF covered = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered);
                painter.drawImage(target, *image);
            } else {
                // With no decoded snapshot, a faint fill and a map symbol stand in for it.
                painter.fillRect(box, white(0.05));
                drawSymbol(painter, u"map"_qs, 28, white(0.42), ratio);
            }
            break;
        case Mode::swatch:
            painter.fillPath(rounded(box, 10), color);
            painter.setPen(QPen(white(0.16), 1));
            // Insetting by half a pixel centres the 1-pixel stroke on pixel rows, and radius 9.5
            // keeps it inside the filled radius-10 shape.
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
            break;
        }
    }

private:
    void drawSymbol(QPainter &painter, const QString &name, qreal edge, const QColor &tint, qreal ratio)
    {
        // A null pixmap draws nothing, so an unknown symbol name leaves the tile or box without a
        // symbol.
        const QPixmap pixmap = SymbolIcons::pixmap(name, edge, tint, ratio);
        if (!pixmap.isNull())
            painter.drawPixmap(QRectF(QRectF(rect()).center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)),
                               pixmap, QRectF(QPointF(0, 0), pixmap.size()));
    }

    // Fixed at construction; a picture never changes what kind it draws.
    const Mode m_mode;
};

// The divider: the separator colour under white 0.08, 1 high.
class Divider final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The Mid colour with an 8% white layer over it. With this window's palette, Mid is 60
        // grey, giving about 60 + 195 × 0.08 ≈ 75.
        painter.fillRect(rect(), palette().color(QPalette::Mid));
        painter.fillRect(rect(), white(0.08));
    }
};

// The footer bar: black 0.18 behind.
class Footer final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), PanelTheme::black(0.18)); }
};

// The original text's box: white 0.07, radius 8.
class TextBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded(QRectF(rect()), 8), white(0.07));
    }
};

std::optional<QImage> decodedMap(const std::optional<QByteArray> &bytes)
{
    // No bytes means no image, so the map box paints its placeholder.
    if (!bytes)
        return std::nullopt;
    // A map snapshot is a few hundred pixels across; the box is at most a
    // few thousand at a high pixel ratio.
    return ImageDecoder::decode(*bytes, 4096);
}

// Push buttons on the dark page; the prominent ones filled with the accent.
QString buttonStyle()
{
    // The accent's colour name fills both %1 slots: the focus border and the prominent button's
    // background.
    const QString accent = PanelTheme::accent().name();
    // The [prominent="true"] selector reads a dynamic property, which the constructor sets on
    // Paste Original right after creating the button.
    return QStringLiteral("QPushButton { background-color: rgba(255, 255, 255, 30); color: white;"
                          " border: 1px solid transparent; border-radius: 5px; padding: 3px 7px; }"
                          " QPushButton:pressed { background-color: rgba(255, 255, 255, 55); }"
                          " QPushButton:focus { border: 1px solid %1; }"
                          " QPushButton[prominent=\"true\"] { background-color: %1; }")
        .arg(accent);
}

} // namespace

// Each kind checked here maps to one symbol name; every other kind gets the generic arrows symbol.
QString conversionDetailKindSymbol(const InterpretationKind &kind)
{
    if (kind.as<InterpretationKind::Map>())
        return u"map.fill"_qs;
    if (kind.as<InterpretationKind::Color>())
        return u"paintpalette.fill"_qs;
    if (kind.as<InterpretationKind::Timestamp>())
        return u"clock.fill"_qs;
    if (kind.as<InterpretationKind::KeyValue>())
        return u"list.bullet.rectangle"_qs;
    return u"arrow.triangle.2.circlepath"_qs;
}

// Active and Inactive get the same colours, so the window looks the same focused or not; only
// Disabled greys its text to 128.
QPalette conversionDetailPalette()
{
    QPalette dark;
    // The same grey that the view's paintEvent fills with.
    const QColor window = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? QColor(128, 128, 128) : QColor(Qt::white);
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
        dark.setColor(group, QPalette::AlternateBase, QColor(38, 38, 38));
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, QColor(58, 58, 58));
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::ToolTipBase, QColor(45, 45, 45));
        dark.setColor(group, QPalette::ToolTipText, Qt::white);
        dark.setColor(group, QPalette::Mid, QColor(60, 60, 60));
        dark.setColor(group, QPalette::Light, QColor(80, 80, 80));
        dark.setColor(group, QPalette::Dark, QColor(20, 20, 20));
        dark.setColor(group, QPalette::Highlight, PanelTheme::accent());
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::PlaceholderText, QColor(140, 140, 140));
    }
    return dark;
}

QString ConversionDetailView::keyHint()
{
    // The whole hint is one translatable string, so a translation can reorder or reword it as one
    // piece.
    return translated("↑↓ Select  •  Ctrl+C Copy  •  Return Paste  •  Space Close");
}

ConversionDetailView::ConversionDetailView(ConversionDetailModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumSize(480, 440);
    setPalette(conversionDetailPalette());
    setStyleSheet(buttonStyle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The busy indicator and the scroll area both get stretch 1, but rebuild shows exactly one of
    // them, so the visible one takes the space above the divider.
    m_busy = new BusyIndicator(this);
    layout->addWidget(m_busy, 1, Qt::AlignCenter);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget with no horizontal bar keeps the page as wide as the viewport, so the
    // text on it wraps instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport is left unfilled so the view's own grey shows behind the page.
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    m_divider = new Divider(this);
    m_divider->setFixedHeight(1);
    layout->addWidget(m_divider);

    m_footer = new Footer(this);
    m_footer->setFixedHeight(52);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(20, 0, 20, 0);
    footer->setSpacing(10);
    QFont hintFont = PanelTheme::font(10.5);
    footer->addWidget(label(keyHint(), hintFont, white(0.42), m_footer));
    footer->addSpacing(12 - footer->spacing());
    footer->addStretch(1);
    m_copyOriginal = new QPushButton(translated("Copy Original"), m_footer);
    m_pasteOriginal = new QPushButton(translated("Paste Original"), m_footer);
    m_pasteOriginal->setProperty("prominent", true);
    for (QPushButton *button : {m_copyOriginal, m_pasteOriginal}) {
        button->setFont(PanelTheme::font(10));
        // Not auto-default, and tab focus only, so a mouse click does not move the keyboard focus
        // onto the button.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        footer->addWidget(button);
    }
    layout->addWidget(m_footer);
    connect(m_copyOriginal, &QPushButton::clicked, this, [this] {
        // m_model is a QPointer and reads null once the model is destroyed, so each action checks
        // it first.
        if (m_model)
            m_model->copyOriginalAction();
    });
    connect(m_pasteOriginal, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->pasteOriginalAction();
    });

    // The default animator starts from the bar's current value, since no start value is set. It is
    // parented to the view, deletes itself when stopped, and each scroll starts a new one.
    // setScrollAnimator replaces it.
    m_animator = [this](QScrollBar *bar, int target, std::chrono::milliseconds duration, const QEasingCurve &curve) {
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setEndValue(target);
        animation->setDuration(int(duration.count()));
        animation->setEasingCurve(curve);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };

    if (m_model) {
        connect(m_model, &ConversionDetailModel::presentationChanged, this, &ConversionDetailView::rebuild);
        connect(m_model, &ConversionDetailModel::mapSnapshotChanged, this, [this] {
            // m_mapBox is set only to a map-mode Picture and is cleared by rebuild, so the cast
            // holds whenever it is non-null, and a snapshot arriving for a page without a map does
            // nothing.
            if (auto *map = static_cast<Picture *>(m_mapBox.data())) {
                map->image = decodedMap(m_model->mapSnapshot());
                map->update();
            }
        });
        // A selection change only restyles the rows; scrolling happens only on selectionMoved and
        // in pick.
        connect(m_model, &ConversionDetailModel::selectedValueIndexChanged, this, &ConversionDetailView::showSelection);
        connect(m_model, &ConversionDetailModel::selectionMoved, this, [this] {
            if (const std::optional<qsizetype> index = m_model->selectedValueIndex())
                scrollTo(*index);
        });
    }
    // The first build shows the busy indicator until the model has a presentation, and keeps it
    // for good when there is no model.
    rebuild();
}

void ConversionDetailView::rebuild()
{
    const bool shown = m_model && m_model->presentation();
    m_busy->setVisible(!shown);
    m_scroll->setVisible(shown);
    m_divider->setVisible(shown);
    m_footer->setVisible(shown);
    // The rows and the map box are children of the old page, so their references are dropped
    // before that page goes.
    m_rows.clear();
    m_mapBox = nullptr;
    if (m_page) {
        // takeWidget releases the page from the scroll area, and deleteLater defers its deletion
        // to the event loop, so children of the old page stay alive for any event still being
        // delivered to them.
        m_scroll->takeWidget();
        m_page->hide();
        m_page->deleteLater();
        m_page = nullptr;
    }
    if (!shown)
        return;
    const ConversionDetailPresentation &presentation = *m_model->presentation();

    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    // The filter lets a left press on the page's background move the window, in eventFilter below.
    m_page->installEventFilter(this);
    auto *stack = new QVBoxLayout(m_page);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);

    // The header.
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *tile = new Picture(Picture::Mode::tile, m_page);
    tile->setObjectName(u"conversion-detail-kind"_qs);
    tile->symbol = conversionDetailKindSymbol(presentation.kind);
    tile->setFixedSize(40, 40);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    // The headline can be selected with the mouse, but it has no context menu and wraps onto more
    // lines when long.
    QLabel *headline = label(presentation.headline, PanelTheme::font(22, PanelTheme::semibold), white(), m_page);
    headline->setObjectName(u"conversion-detail-headline"_qs);
    headline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headline->setContextMenuPolicy(Qt::NoContextMenu);
    headline->setWordWrap(true);
    titles->addWidget(headline);
    auto *source = new QHBoxLayout;
    source->setSpacing(7);
    const QFont sourceFont = PanelTheme::font(11, PanelTheme::medium);
    // Source description, a bullet and the result count sit on one row, held to the left by the
    // trailing stretch.
    for (const QString &part : {presentation.sourceDescription, u"•"_qs, presentation.resultCountText})
        source->addWidget(label(part, sourceFont, white(0.55), m_page));
    source->addStretch(1);
    titles->addLayout(source);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    // The original text.
    auto *original = new QVBoxLayout;
    original->setSpacing(7);
    original->addWidget(caption(translated("ORIGINAL COPIED TEXT"), m_page));
    auto *box = new TextBox(m_page);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    // SelectableText gives a selectable block whose height follows its width, so long text wraps,
    // even in the middle of a word.
    auto *originalText =
        new SelectableText(presentation.originalText, PanelTheme::font(12.5, QFont::Normal, true), white(0.94), box);
    originalText->setObjectName(u"conversion-detail-original"_qs);
    boxLayout->addWidget(originalText);
    original->addWidget(box);
    stack->addLayout(original);

    // The picture.
    if (const auto *map = presentation.kind.as<InterpretationKind::Map>()) {
        auto *picture = new Picture(Picture::Mode::map, m_page);
        picture->setObjectName(u"conversion-detail-map"_qs);
        picture->image = decodedMap(m_model->mapSnapshot());
        picture->setFixedHeight(150);
        picture->setAccessibleName(mapAccessibleLabel(map->latitude, map->longitude, map->label));
        m_mapBox = picture;
        stack->addWidget(picture);
    } else if (const auto *color = presentation.kind.as<InterpretationKind::Color>()) {
        auto *picture = new Picture(Picture::Mode::swatch, m_page);
        picture->setObjectName(u"conversion-detail-swatch"_qs);
        picture->color = QColor(color->red, color->green, color->blue, color->alpha);
        picture->setFixedHeight(140);
        picture->setAccessibleName(translated("Color preview"));
        stack->addWidget(picture);
    }

    // The results.
    auto *results = new QVBoxLayout;
    results->setSpacing(8);
    results->addWidget(caption(translated("ALL RESULTS"), m_page));
    // With no values there is only this placeholder; m_rows stays empty, so showSelection and
    // scrollTo then have no rows to act on.
    if (presentation.values.isEmpty()) {
        results->addWidget(
            label(translated("No additional conversion values"), PanelTheme::font(12), white(0.5), m_page));
    }
    for (qsizetype i = 0; i < presentation.values.size(); ++i) {
        // Row i sits at position i in both m_rows and the presentation's values, which
        // showSelection and scrollTo rely on.
        auto *row = new ConversionDetailRow(i, presentation.values.at(i), m_page);
        row->onPick = [this, i] { pick(i); };
        row->onCopy = [this](const InterpretationValue &value) {
            if (m_model)
                m_model->copyValueAction(value);
        };
        row->onPaste = [this](const InterpretationValue &value) {
            if (m_model)
                m_model->pasteValueAction(value);
        };
        m_rows.append(row);
        results->addWidget(row);
    }
    stack->addLayout(results);

    // The notice.
    if (presentation.notice) {
        auto *notice = new QHBoxLayout;
        notice->setSpacing(6);
        auto *symbol = new QLabel(m_page);
        // The notice symbol is rendered at a fixed pixel ratio of 2.
        symbol->setPixmap(SymbolIcons::pixmap(noticeSymbol(*presentation.notice), 11, white(0.56), 2));
        symbol->setObjectName(u"conversion-detail-notice-"_qs + noticeSymbol(*presentation.notice));
        notice->addWidget(symbol);
        notice->addWidget(label(*presentation.notice, PanelTheme::font(11), white(0.56), m_page), 1);
        stack->addLayout(notice);
    }
    // The final stretch keeps the content at the top when the viewport is taller than the page.
    stack->addStretch(1);

    m_scroll->setWidget(m_page);
    m_page->setAutoFillBackground(false); // the view's own grey shows through
    // A new page starts at its top; the selection the show wrote scrolls
    // nothing.
    m_scroll->verticalScrollBar()->setValue(0);
    // Applies the model's current selection to the freshly built rows.
    showSelection();
}

void ConversionDetailView::showSelection()
{
    // Without a model, nothing is selected, and a nullopt never equals a row index, so every row
    // is shown unselected.
    const std::optional<qsizetype> selected = m_model ? m_model->selectedValueIndex() : std::nullopt;
    for (ConversionDetailRow *row : std::as_const(m_rows))
        row->setSelected(selected == row->index());
}

void ConversionDetailView::pick(qsizetype index)
{
    // Nothing happens when there is no model or presentation, or when the index falls outside the
    // presentation's values.
    if (!m_model || !m_model->presentation() || index < 0 || index >= m_model->presentation()->values.size())
        return;
    // Picking the row that is already selected neither writes the model again nor scrolls.
    if (m_model->selectedValueIndex() == index)
        return;
    m_model->setSelectedValueIndex(index);
    scrollTo(index);
}

void ConversionDetailView::scrollTo(qsizetype index)
{
    // An index outside the built rows, including any index when there are no rows, scrolls
    // nothing.
    if (index < 0 || index >= m_rows.size())
        return;
    ConversionDetailRow *row = m_rows.at(index);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The row's centre in page coordinates, which match scroll-bar values because the page is the
    // scroll area's widget.
    const int centre = row->mapTo(m_page, row->rect().center()).y();
    // Centres the row in the viewport: a centre at 600 in a 400-high viewport gives 400, while a
    // centre at 100 gives −100 and is clamped to the bar's minimum.
    const int target = std::clamp(centre - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    m_animator(bar, target, scrollDuration, EasingCurves::easeOut());
}

void ConversionDetailView::paintEvent(QPaintEvent *)
{
    // The same grey as the palette's Window colour.
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0.1f, 0.1f, 0.1f));
}

void ConversionDetailView::mousePressEvent(QMouseEvent *event)
{
    // The page's background moves the window.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool ConversionDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // Presses on the page land on a different widget from the view, so they are caught here;
    // returning true keeps them from going any further.
    if (watched == m_page && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && window()->windowHandle()) {
            window()->windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorin
