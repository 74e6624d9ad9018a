/*
 * Builds the History settings card from three parts: a four-segment retention control, the import
 * row with its status line and busy bar, and the clear row. Clicks go straight to the settings
 * model, and the card shows the model's state rather than keeping its own. The retention buttons
 * follow the stored capacity through an observer, and refresh() rereads the prune count, the
 * import flag and the import result whenever the model signals any of them.
 */
#include "SettingsFeature/HistoryCard.h"

#include "SettingsFeature/AccentTile.h"
#include "SettingsFeature/GeneralPaneTexts.h"
#include "SettingsFeature/RowDivider.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SettingsModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

namespace {

// The entries are in display order, and the first and last become the rounded ends. Each
// capacity's value is used as an index into m_retention, so the values must run from 0 to 3.
constexpr std::array<std::pair<HistoryCapacity, const char *>, 4> segments{{
    {HistoryCapacity::day, "Day"},
    {HistoryCapacity::week, "Week"},
    {HistoryCapacity::month, "Month"},
    {HistoryCapacity::unlimited, "Unlimited"},
}};

// A segment of the control: the selected one in white on the brand blue, as
// the icon-style picker shows its choice, in the light and the dark palette
// alike; the outer ends rounded.
class SegmentButton : public QPushButton {
public:
    SegmentButton(const QString &text, bool first, bool last, QWidget *parent)
        : QPushButton(text, parent)
        , m_first(first)
        , m_last(last)
    {
        setCheckable(true);
    }

    QSize sizeHint() const override
    {
        // Wide enough for the text plus 12 on each side, and at least 24 high.
        return QSize(fontMetrics().horizontalAdvance(text()) + 24, qMax(24, fontMetrics().height() + 8));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-pixel outline on whole pixels instead of blurring it
        // across two.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr qreal radius = 6;
        // Corners are rounded only at the control's ends.
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        // A plain rectangle over the inner half, united with the rounded shape, squares off the
        // corners that meet a neighbour. A middle segment gets both halves, so it has no rounding
        // at all.
        QPainterPath square;
        if (!m_first)
            square.addRect(QRectF(shape.left(), shape.top(), shape.width() / 2, shape.height()));
        if (!m_last)
            square.addRect(QRectF(shape.center().x(), shape.top(), shape.width() / 2, shape.height()));
        path = path.united(square).simplified();
        const bool selected = isChecked();
        const QPalette &colors = palette();
        painter.fillPath(path, selected ? Brand::blue() : colors.color(QPalette::Button));
        painter.setPen(QPen(selected ? Brand::blue() : colors.color(QPalette::Mid), 1));
        painter.drawPath(path);
        painter.setPen(selected ? QColor(Qt::white) : colors.color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    const bool m_first;
    const bool m_last;
};

} // namespace

HistoryCard::HistoryCard(const SettingsPaneContext &context, QWidget *parent)
    : SettingsCard(QStringLiteral("History"), std::nullopt, parent)
    , m_context(context)
{
    SettingsModel *const model = context.model;

    // Retention.
    auto *retention = new QWidget(this);
    auto *retentionLayout = new QVBoxLayout(retention);
    // Same insets as SettingRow, so this tile lines up with the tiles of the rows below it.
    retentionLayout->setContentsMargins(14 - 3, 11, 14, 11);
    retentionLayout->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12 - 3);
    heading->addWidget(
        new AccentTile(QStringLiteral("clock.arrow.circlepath"), TileFill::of(Accent::orange()), 28, retention));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Keep History For"), retention);
    title->setFont(TextStyle::body());
    auto *caption = new QLabel(QStringLiteral("How long unpinned items are retained."), retention);
    caption->setFont(TextStyle::caption());
    makeSecondary(caption);
    texts->addWidget(title);
    texts->addWidget(caption);
    heading->addLayout(texts, 1);
    retentionLayout->addLayout(heading);
    auto *segmented = new QHBoxLayout;
    segmented->setSpacing(0);
    // The group is exclusive by default: checking one segment unchecks the others, so showCapacity
    // only has to check one.
    auto *group = new QButtonGroup(retention);
    for (const auto &[capacity, text] : segments) {
        auto *button = new SegmentButton(QString::fromLatin1(text), capacity == segments.front().first,
                                         capacity == segments.back().first, retention);
        group->addButton(button);
        segmented->addWidget(button);
        m_retention.at(size_t(capacity)) = button;
        // A click only asks the model to change the capacity; the observer below then keeps the
        // checked segment in line with what was stored.
        connect(button, &QPushButton::clicked, this, [model, capacity = capacity] { model->changeCapacity(capacity); });
    }
    retentionLayout->addLayout(segmented);
    addRow(retention);
    const auto showCapacity = [this](HistoryCapacity capacity) { m_retention.at(size_t(capacity))->setChecked(true); };
    // The first state comes from shownHistoryCapacity(); later changes arrive through the
    // historyCapacity observer.
    showCapacity(model->settings().shownHistoryCapacity());
    model->settings().historyCapacity().observe(this, showCapacity);
    addRow(new RowDivider);

    // Import.
    m_import = new QPushButton(this);
    connect(m_import, &QPushButton::clicked, this, &HistoryCard::chooseAndImportPasteDatabase);
    addRow(new SettingRow(QStringLiteral("square.and.arrow.down.on.square.fill"), TileFill::of(Accent::blue()),
                          QStringLiteral("Import from Paste"),
                          QStringLiteral("Bring your clipboard history and pinboards over from Paste."), m_import,
                          this));
    m_statusLine = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(m_statusLine);
    statusLayout->setContentsMargins(14, 11, 14, 11);
    statusLayout->setSpacing(12);
    // 14 of margin, 28 of spacing and 12 of layout spacing start the status text at 54, the same
    // column as the row titles and the dividers' default inset.
    statusLayout->addSpacing(28);
    m_status = new QLabel(m_statusLine);
    m_status->setFont(TextStyle::caption());
    m_status->setWordWrap(true);
    makeSecondary(m_status);
    statusLayout->addWidget(m_status, 1);
    m_busy = new QProgressBar(m_statusLine);
    // A 0-to-0 range makes Qt show an indeterminate busy animation instead of a percentage.
    m_busy->setRange(0, 0); // the importer tells no progress
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(90);
    statusLayout->addWidget(m_busy);
    addRow(m_statusLine);
    addRow(new RowDivider);

    // Clearing.
    m_clear = new QPushButton(QStringLiteral("Clear…"), this);
    connect(m_clear, &QPushButton::clicked, this, &HistoryCard::confirmClear);
    addRow(new SettingRow(QStringLiteral("trash.fill"), TileFill::of(Accent::red()),
                          QStringLiteral("Clear Clipboard History"),
                          QStringLiteral("Remove all unpinned items. Pinned items are kept."), m_clear, this));

    // Each of the three model signals reruns refresh, which updates the footer and the import
    // controls together; the call after the connects fills them once at construction.
    connect(model, &SettingsModel::lastPrunedCountChanged, this, &HistoryCard::refresh);
    connect(model, &SettingsModel::isImportingChanged, this, &HistoryCard::refresh);
    connect(model, &SettingsModel::lastImportResultChanged, this, &HistoryCard::refresh);
    refresh();
}

void HistoryCard::refresh()
{
    const SettingsModel &model = *m_context.model;
    setFooter(historyFooterText(model.lastPrunedCount()));
    const bool importing = model.isImporting();
    // The button is disabled while importing, so a second import cannot be started from here.
    m_import->setText(importing ? QStringLiteral("Importing…") : QStringLiteral("Import…"));
    m_import->setEnabled(!importing);
    const auto status = importStatusText(importing, model.lastImportResult());
    m_status->setText(status.value_or(QString()));
    // The whole line hides when there is no status, so the card shows no empty row.
    m_statusLine->setVisible(status.has_value());
    m_busy->setVisible(importing);
}

void HistoryCard::chooseAndImportPasteDatabase()
{
    // A store found in its usual place is imported without showing a file dialog.
    if (const auto located = m_context.dialogs.locatePasteStore()) {
        m_context.model->importFromPaste(*located);
        return;
    }
    const auto chosen = m_context.dialogs.chooseFile(window(), QStringLiteral("Select your Paste database (Paste.db)"),
                                                     QStringLiteral("Import"));
    // A cancelled dialog or an empty path starts nothing.
    if (!chosen || chosen->isEmpty())
        return;
    m_context.model->importFromPaste(*chosen);
}

void HistoryCard::confirmClear()
{
    // The history is cleared only when confirm returns true.
    if (m_context.dialogs.confirm(window(), QStringLiteral("Clear Clipboard History?"),
                                  QStringLiteral("Pinned items on pinboards are kept."),
                                  QStringLiteral("Clear History"), QStringLiteral("Cancel")))
        m_context.model->clearHistory();
}

} // namespace quorin
